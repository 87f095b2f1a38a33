#include "player/song_release.h"
#include "player/song/heap.h"
#include "player/song/module.h"
#include "player/state.h"

#include <mutex>

namespace vex {

namespace {
std::mutex release_mutex; // never taken on the audio path
thread_local bool on_output_thread = false;
} // namespace

void out_mark_output_thread() {
    on_output_thread = true;
}

void song_release() {
    std::lock_guard guard(release_mutex);
    g_player.song_active.store(0, std::memory_order_relaxed);
    g_player.write_block = 0;
    if (SongHeap* heap = g_player.heap) {
        g_player.heap = nullptr;
        heap_destroy(heap);
        g_player.stats_index.store(0, std::memory_order_relaxed);
        g_player.play_time_ms.store(0, std::memory_order_relaxed);
        for (BlockStats& s : g_player.block_stats) {
            s.level.store(0, std::memory_order_relaxed);
            s.position.store(0, std::memory_order_relaxed);
        }
    }
    if (on_output_thread) {
        // The application may be reading the title at this moment: it empties the title
        // itself, at its next call that looks at it.
        g_player.title_stale.store(1, std::memory_order_relaxed);
    } else {
        g_player.title_stale.store(0, std::memory_order_relaxed);
        title_clear();
    }
}

void out_take_stale_title() {
    if (g_player.title_stale.exchange(0, std::memory_order_relaxed)) title_clear();
}

} // namespace vex
