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

// The kernels, slowest first. Each gives the same bits.
enum class MixKernel : uint8_t { scalar, sse2, avx2 };

// Use the fastest kernel the build and the CPU have, but none past limit (for tests and
// benchmarks; the default is no limit). Not while a song plays.
void mix_span_limit_kernel(MixKernel limit);
// The kernel mix_span uses now.
MixKernel mix_span_kernel();

// Adds the span into out (2 words per frame); position and gains are left where they end.
// saturate: clamp each sum at the int32 limits (needed only when the sums can reach them).
void mix_span(int32_t* out, MixSpan& s, bool saturate);

#if defined(__x86_64__)
// The AVX2 kernel (mixer_span_avx2.cpp): whole rounds of 8 frames of a span whose gains fit
// 0..32767; returns the frames done and leaves s at the rest.
bool mix_span_avx2_available();
uint32_t mix_span_avx2(int32_t* out, MixSpan& s, bool saturate);
#endif

// At least the largest magnitude among the 2n words at out (a bound, not always the maximum).
uint32_t mix_magnitude_bound(const int32_t* out, uint32_t n);

} // namespace vex
