// The output thread: keeps the ring filled behind the block the device is playing.
//
// Rules of this thread: it allocates nothing, takes no lock on the way to the mixer, does no I/O
// and never logs. What it shares with the application thread is a handful of atomic words
// (stop_request, paused, master_volume, jump_request, the statistics).
#include "player/output_thread.h"
#include "player/device/device.h"
#include "player/lifecycle.h"
#include "player/render.h"
#include "player/song_release.h"
#include "player/state.h"
#include "player/thread.h"

namespace vex {

namespace {

void keep_ring_filled() {
    for (;;) {
        // The block the device is playing; 2^32 is a multiple of the ring, so wrapping is harmless.
        const int32_t playing =
            static_cast<int32_t>((dev_position_bytes(g_player.device) >> 12) & 15);
        for (;;) {
            out_sleep_ms(OUT_POLL_MS);
            if (g_player.stop_request.load(std::memory_order_relaxed)) return;
            if (g_player.write_block == playing) break; // ring full: poll again
            if (!g_player.paused.load(std::memory_order_relaxed)) {
                uint32_t index = g_player.stats_index.load(std::memory_order_relaxed);
                g_player.stats_index.store((index + 1) % OUT_BLOCK_COUNT,
                                           std::memory_order_relaxed);
            }
            // At the end of a no-loop song the block has released the song and set stop_request.
            if (!out_render_block()) {
                out_close_device();
                return;
            }
        }
    }
}

} // namespace

void out_thread_main() {
    // A song released here leaves its title to the application thread (song_release).
    out_thread_mark();
    keep_ring_filled();
    out_thread_unmark();
}

} // namespace vex
