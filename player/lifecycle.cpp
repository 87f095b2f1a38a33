// The ten operations of the player. All of them run on the application's thread; while a song
// plays, the output thread owns the song state and only atomic words cross between the two.
#include "player/control.h"
#include "player/device/device.h"
#include "player/music.h"
#include "player/release.h"
#include "player/song/module.h"
#include "player/song/song_load.h"
#include "player/thread_priority.h"
#include "player/volume_table.h"

#include <system_error>

using namespace vex;

bool vex::player_song_active() {
    return g_player.song_active.load(std::memory_order_relaxed);
}

extern "C" {

void* music_start(const void* source, uint32_t length, uint32_t flags) {
    player_release();
    if (!source) return nullptr;

    g_player.no_loop = (flags & MUSIC_NO_LOOP) ? 1 : 0;
    g_player.paused.store((flags & MUSIC_START_PAUSED) ? 1 : 0, std::memory_order_relaxed);
    if (g_player.master_volume.load(std::memory_order_relaxed) == 0)
        g_player.master_volume.store(MASTER_VOLUME_UNITY, std::memory_order_relaxed);
    g_player.jump_request.store(0, std::memory_order_relaxed); // no jump carries over songs

    // A device that did not open is noticed when the ring is submitted.
    g_player.device = dev_open();
    if (!song_load(source, length, flags)) {
        song_release(); // the loader set the title; a failed start leaves it empty
        player_release();
        return nullptr;
    }
    dev_prepare(g_player.device, g_player.ring, OUT_RING_BYTES);

    // Pre-render the whole ring on this thread; a no-loop song may already end here, and then
    // it has been released inside out_render_block.
    do {
        if (!out_render_block()) return nullptr;
    } while (g_player.write_block != 0);

    g_player.stop_request.store(0, std::memory_order_relaxed);
    if (!dev_submit(g_player.device)) {
        player_release();
        return nullptr;
    }
    g_player.song_active.store(1, std::memory_order_relaxed);
    try {
        g_player.thread = std::thread(out_thread_main);
    } catch (const std::system_error&) {
        player_release();
        return nullptr;
    }
    out_raise_priority(g_player.thread);
    return &g_player.device;
}

void music_stop(void) {
    player_release();
}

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
    // song_length is written only by the loader, on this thread.
    uint32_t target = order & 0xFFFF;
    if (target >= g_module.song_length) target = 0;
    g_player.jump_request.store(JUMP_PENDING | target, std::memory_order_relaxed);
}

void music_set_volume(uint32_t level) {
    g_player.master_volume.store(master_volume_for_level(level), std::memory_order_relaxed);
}

} // extern "C"
