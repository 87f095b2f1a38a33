#include "player/playback/song_release.h"
#include "player/base/thread.h"
#include "player/playback/state.h"

#include <vexomarin/player.h>

#include <cstring>

namespace vex {

void song_release() {
    PlayerLock guard;
    g_player.write_block = 0;
    if (VexSong* song = g_player.song) {
        vex_player_free(g_player.player);
        g_player.player = nullptr;
        g_player.song = nullptr;
        vex_song_free(song);
        g_player.stats_index.store(0, std::memory_order_relaxed);
        g_player.play_time_ms.store(0, std::memory_order_relaxed);
        for (BlockStats& s : g_player.block_stats) {
            s.level.store(0, std::memory_order_relaxed);
            s.position.store(0, std::memory_order_relaxed);
        }
    }
    if (out_thread_is_marked()) {
        // The application may be reading the title at this moment: it empties the title
        // itself, at its next call that looks at it.
        g_player.title_stale.store(1, std::memory_order_relaxed);
    } else {
        g_player.title_stale.store(0, std::memory_order_relaxed);
        std::memset(title, 0, sizeof title);
    }
    // Last, releasing: whoever sees the song no longer active also sees it released (and, as
    // the device is closed first, no device held).
    g_player.song_active.store(0, std::memory_order_release);
}

void out_take_stale_title() {
    if (g_player.title_stale.exchange(0, std::memory_order_relaxed))
        std::memset(title, 0, sizeof title);
}

} // namespace vex
