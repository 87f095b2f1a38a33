// The output thread: keeps the ring filled behind the block the device is playing.
//
// Rules of this thread: it allocates nothing, takes no lock on the way to the mixer, does no I/O
// and never logs. What it shares with the application thread is a handful of atomic words
// (stop_request, paused, master_volume, jump_request, the statistics). At the song's end it goes
// on until the device has played what is queued, so that the last 0.34 s are heard too.
#include "player/playback/output_thread.h"
#include "player/base/build_options.h"
#include "player/base/thread.h"
#include "player/device/device.h"
#include "player/playback/lifecycle.h"
#include "player/playback/ring_block.h"
#include "player/playback/song_release.h"
#include "player/playback/state.h"

#include <atomic>

namespace vex {

uint32_t out_sound_end_bytes(uint32_t played, int32_t block, uint32_t frames) {
    const uint32_t playing = (played >> 12) & (OUT_BLOCK_COUNT - 1);
    // Blocks ahead of the playing one, in the order the device reaches them.
    const uint32_t ahead = (static_cast<uint32_t>(block) - playing) & (OUT_BLOCK_COUNT - 1);
    return (played & ~(OUT_BLOCK_BYTES - 1)) + (ahead + (frames > 0 ? 1 : 0)) * OUT_BLOCK_BYTES;
}

namespace {

// The song is over and the listener has heard the last block with sound, and what the device
// may hold past its clock: the tail has been heard. The byte count wraps at 2^32, so the
// comparison is on the difference.
bool tail_heard() {
    if (!g_player.song_over.load(std::memory_order_acquire)) return false;
    const uint32_t heard = dev_heard_now(g_player.device);
    return static_cast<int32_t>(heard - g_player.tail_end_bytes.load(std::memory_order_relaxed) -
                                dev_unheard_bytes(g_player.device)) >= 0;
}

void release_after_tail() {
    // The device first, as music_stop does: a song no longer active has no device open.
    g_player.stop_request.store(1, std::memory_order_relaxed);
    out_close_device();
    song_release();
}

// MUSIC_LOW_LATENCY: the device renders; this thread waits for the end of the song.
void wait_for_the_end() {
    for (;;) {
        out_sleep_ms(OUT_POLL_MS);
        if (g_player.stop_request.load(std::memory_order_relaxed)) return;
        if (tail_heard()) return release_after_tail();
    }
}

void keep_ring_filled() {
    for (;;) {
        const uint32_t played = dev_position_bytes(g_player.device);
        if (tail_heard()) return release_after_tail();
        // The block the device is playing; 2^32 is a multiple of the ring, so wrapping is harmless.
        const int32_t playing = static_cast<int32_t>((played >> 12) & 15);
        for (;;) {
            out_sleep_ms(OUT_POLL_MS);
            if (g_player.stop_request.load(std::memory_order_relaxed)) return;
            if (g_player.write_block == playing) break; // ring full: poll again
            // On to the block the device now plays, paused or not: the queued sound plays on
            // through a pause, and the getters stay with what is heard.
            const uint32_t index = g_player.stats_index.load(std::memory_order_relaxed);
            g_player.stats_index.store((index + 1) % OUT_BLOCK_COUNT, std::memory_order_relaxed);
            // The block is heard when the device next comes round to it.
            g_player.next_start_byte =
                (played & ~(OUT_BLOCK_BYTES - 1)) +
                static_cast<uint32_t>((g_player.write_block - playing) & 15) * OUT_BLOCK_BYTES;
            // After the end the blocks the device leaves are filled with silence.
            const int32_t b = g_player.write_block;
            const RenderedBlock rendered = out_render_block();
            if (rendered.ended)
                g_player.tail_end_bytes.store(out_sound_end_bytes(played, b, rendered.frames),
                                              std::memory_order_relaxed);
        }
    }
}

} // namespace

void out_thread_main() {
    // A song released here leaves its title to the application thread (song_release).
    out_thread_mark();
    if (LOW_LATENCY && g_player.pulled) {
        wait_for_the_end();
        out_thread_unmark();
        return;
    }
    keep_ring_filled();
    out_thread_unmark();
}

} // namespace vex
