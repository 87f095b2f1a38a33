// Rendering one ring block of the ten operations' player (render.cpp), and the conversion of mix
// words to 16-bit samples that every player uses (convert.cpp, convert_avx2.cpp).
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

// One mix word to a 16-bit output sample: |s| / 16320 rounded half up in magnitude, clamped to
// 32767, scaled by the master volume (32768 = unity), sign restored.
int16_t out_convert_sample(int32_t s, uint32_t master_volume);

// out_convert_sample for words (a multiple of 16) words, the widest way the machine has; the
// magnitudes of even (left) and odd (right) words are added to left_sum and right_sum.
void out_convert_words(const int32_t* mix, int16_t* out, uint32_t words, uint32_t master_volume,
                       uint32_t& left_sum, uint32_t& right_sum);

#if defined(__x86_64__)
// The same as out_convert_words for words (a multiple of 16) words, with AVX2 (convert_avx2.cpp;
// only where the CPU has it); the magnitudes of even and odd words are added to left_sum and
// right_sum.
void out_convert_words_avx2(const int32_t* mix, int16_t* out, uint32_t words,
                            uint32_t master_volume, uint32_t& left_sum, uint32_t& right_sum);
#endif

} // namespace vex
