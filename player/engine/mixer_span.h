// The mixer's inner loop: one voice over a span of output frames in which no sample boundary and
// no ramp end falls (mixer.cpp sizes the spans). Scalar everywhere; SSE2 on x86, where it gives
// the same bits.
#pragma once

#include <cstdint>

namespace vex {

struct MixSpan {
    const int16_t* data;
    uint64_t position;   // 32.32 frames
    uint64_t step;       // added per frame; two's complement of the step when playing backward
    int32_t left, right; // gains x 128, updated
    int32_t ramp_left, ramp_right; // added after each frame
    uint32_t frames;
};

// Adds the span into out (2 words per frame); position and gains are left where they end.
// saturate: clamp each sum at the int32 limits (needed only when the sums can reach them).
void mix_span(int32_t* out, MixSpan& s, bool saturate);

// At least the largest magnitude among the 2n words at out (a bound, not always the maximum).
uint32_t mix_magnitude_bound(const int32_t* out, uint32_t n);

} // namespace vex
