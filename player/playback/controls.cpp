// The eight operations that touch neither the device nor the thread: the requests that the
// renderer picks up and the getters of what it published. Application thread; atomic words only.
#include "player/core/volume_table.h"
#include "player/engine/sequencer.h"
#include "player/playback/song_release.h"
#include "player/playback/state.h"

#include <vexomarin/music.h>

using namespace vex;

extern "C" {

void music_pause(void) {
    g_player.paused.store(1, std::memory_order_relaxed);
}

void music_resume(void) {
    g_player.paused.store(0, std::memory_order_relaxed);
}

uint32_t music_get_levels(void) {
    uint32_t index = g_player.stats_index.load(std::memory_order_relaxed) % OUT_BLOCK_COUNT;
    return g_player.block_stats[index].level.load(std::memory_order_relaxed);
}

uint32_t music_get_position(void) {
    uint32_t index = g_player.stats_index.load(std::memory_order_relaxed) % OUT_BLOCK_COUNT;
    return g_player.block_stats[index].position.load(std::memory_order_relaxed);
}

uint32_t music_get_play_time(void) {
    return g_player.play_time_ms.load(std::memory_order_relaxed);
}

const char* music_get_title(void) {
    out_take_stale_title(); // a song that ended by itself left it to this thread
    return title;
}

void music_jump_to_order(uint32_t order) {
    // song_length is written only by music_start, on this thread.
    uint32_t target = order & 0xFFFF;
    if (target >= g_player.song_length) target = 0;
    g_player.jump_request.store(JUMP_PENDING | target, std::memory_order_relaxed);
}

void music_set_volume(uint32_t level) {
    g_player.master_volume.store(master_volume_for_level(level), std::memory_order_relaxed);
}

} // extern "C"
