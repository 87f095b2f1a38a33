// Releasing a song: the shared tail of music_stop, of a failed music_start and of a no-loop song
// that ended on the output thread. The two callers can meet (the song ends while the application
// stops it), so the steps run under one mutex and each handle is released once.
#include "player/release.h"
#include "player/control.h"
#include "player/device/device.h"
#include "player/song/heap.h"
#include "player/song/module.h"
#include "player/song/song_load.h"

#include <cstring>
#include <mutex>

namespace vex {

namespace {
std::mutex release_mutex; // never taken on the audio path
thread_local bool on_output_thread = false;
} // namespace

void out_mark_output_thread() {
    on_output_thread = true;
}

void out_release_song() {
    std::lock_guard guard(release_mutex);
    g_player.song_active.store(0, std::memory_order_relaxed);
    g_player.write_block = 0;
    if (DevDevice* device = g_player.device) {
        g_player.device = nullptr;
        dev_close(device);
    }
    if (SongHeap* heap = g_player.heap) {
        if (on_output_thread) {
            // The application may be reading the title at this moment: it empties the title
            // itself, at its next call that looks at it.
            g_player.heap = nullptr;
            heap_destroy(heap);
            g_player.title_stale.store(1, std::memory_order_relaxed);
        } else {
            song_release(); // the heap with the whole song, and the title
        }
        g_player.stats_index.store(0, std::memory_order_relaxed);
        g_player.play_time_ms.store(0, std::memory_order_relaxed);
        for (BlockStats& s : g_player.block_stats) {
            s.level.store(0, std::memory_order_relaxed);
            s.position.store(0, std::memory_order_relaxed);
        }
    }
    if (!on_output_thread) out_take_stale_title();
}

void out_take_stale_title() {
    if (g_player.title_stale.exchange(0, std::memory_order_relaxed)) std::memset(title, 0, 4);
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
