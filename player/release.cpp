// Releasing a song: the shared tail of music_stop, of a failed music_start and of a no-loop song
// that ended on the output thread. The two callers can meet (the song ends while the application
// stops it), so the steps run under one mutex and each handle is released once.
#include "player/release.h"
#include "player/control.h"
#include "player/device/device.h"
#include "player/song/song_load.h"

#include <mutex>

namespace vex {

namespace {
std::mutex release_mutex; // never taken on the audio path
} // namespace

void out_release_song() {
    std::lock_guard guard(release_mutex);
    g_player.song_active.store(0, std::memory_order_relaxed);
    g_player.write_block = 0;
    if (DevDevice* device = g_player.device) {
        g_player.device = nullptr;
        dev_close(device);
    }
    if (g_player.heap) {
        song_release(); // the heap with the whole song, and the title
        g_player.stats_index.store(0, std::memory_order_relaxed);
        g_player.play_time_ms.store(0, std::memory_order_relaxed);
        for (BlockStats& s : g_player.block_stats) {
            s.level.store(0, std::memory_order_relaxed);
            s.position.store(0, std::memory_order_relaxed);
        }
    }
}

void player_release() {
    // Join outside the mutex: the thread may be inside out_release_song at this moment.
    if (g_player.thread.joinable()) {
        g_player.stop_request.store(1, std::memory_order_relaxed);
        g_player.thread.join();
    }
    out_release_song();
}

} // namespace vex
