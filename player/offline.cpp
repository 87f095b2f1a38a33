// Offline rendering: the ring's blocks pulled one at a time, without a device or a thread.
#include "player/offline.h"
#include "player/control.h"
#include "player/music.h"
#include "player/song/song_load.h"
#include "player/volume_table.h"

#include <cstring>

using namespace vex;

static_assert(MUSIC_RENDER_BLOCK_BYTES == OUT_BLOCK_BYTES);

extern "C" {

int music_render_open(const void* source, uint32_t length, uint32_t flags, uint32_t volume_level) {
    out_release_song();
    g_player.no_loop = (flags & MUSIC_NO_LOOP) ? 1 : 0;
    g_player.paused.store((flags & MUSIC_START_PAUSED) ? 1 : 0, std::memory_order_relaxed);
    g_player.master_volume.store(master_volume_for_level(volume_level), std::memory_order_relaxed);
    g_player.jump_request.store(0, std::memory_order_relaxed);
    g_player.stop_request.store(0, std::memory_order_relaxed);
    if (!song_load(source, length, flags)) {
        song_release(); // as after a failed start: no title is left behind
        return 0;
    }
    return 1;
}

int music_render_block(void* out, MusicBlockInfo* info) {
    if (!g_player.heap) return 0;
    const int32_t b = g_player.write_block;
    if (!out_render_block()) return 0; // ended: released inside, the block abandoned
    std::memcpy(out, g_player.ring + b * OUT_BLOCK_FRAMES * 2, OUT_BLOCK_BYTES);
    if (info) {
        const BlockStats& here = g_player.block_stats[b];
        const BlockStats& next = g_player.block_stats[g_player.write_block];
        info->position = here.position.load(std::memory_order_relaxed);
        info->levels = next.level.load(std::memory_order_relaxed);
        info->play_time_ms = g_player.play_time_ms.load(std::memory_order_relaxed);
    }
    return 1;
}

void music_render_close(void) {
    out_release_song();
}

} // extern "C"
