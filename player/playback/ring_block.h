// Rendering one ring block of the ten operations' player (ring_block.cpp).
#pragma once

#include <cstdint>

namespace vex {

struct RenderedBlock {
    bool ended;      // the song ended in this block: song_over is set, later blocks are silent
    bool written;    // the block goes into the ring and write_block moves on
    bool paused;     // silent because paused: the song stood still
    uint32_t frames; // the block's frames that hold the song; the rest are silent
};

// Renders ring block write_block from g_player's player and advances write_block, taking the
// requests (volume, jump) first. Paused, or once the song is over, the block is silent. When a
// no-loop song ends at its last row, the block is abandoned (not written); when a pass ends
// (one_pass), the block holds the frames before the cut. Either way the song stays loaded:
// releasing it is the caller's.
RenderedBlock out_render_block();

// The device's pull (DevPull) for MUSIC_LOW_LATENCY: renders the next bytes of the default player
// straight into the device's buffer, taking the requests (pause, volume, jump) at once, and
// writes the records and statistics the ring's blocks would. Once the song is over, silence;
// tail_end_bytes is where the song's sound ended. Real-time safe.
void out_pull(void* user, uint8_t* out, uint32_t bytes);

} // namespace vex
