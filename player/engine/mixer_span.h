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

#if defined(__x86_64__)
// The AVX2 kernel (mixer_span_avx2.cpp): whole rounds of 8 frames of a span whose gains fit
// 0..32767; returns the frames done and leaves s at the rest.
bool mix_span_avx2_available();
// Off: the SSE2 kernel alone, as on CPUs without AVX2 (tests and benchmarks compare the two).
void mix_span_allow_avx2(bool allow);
uint32_t mix_span_avx2(int32_t* out, MixSpan& s, bool saturate);
#endif

// At least the largest magnitude among the 2n words at out (a bound, not always the maximum).
uint32_t mix_magnitude_bound(const int32_t* out, uint32_t n);

} // namespace vex
