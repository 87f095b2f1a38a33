// The mixer's inner loop: one voice over a span of output frames in which no ramp ends and no
// sample boundary falls other than the end of a forward loop it wraps at (mixer.cpp sizes the
// spans). A scalar kernel everywhere; SSE2 on x86, AVX2 and AVX-512 where the CPU has them, all
// giving the scalar kernel's bits.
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
    // A forward loop the span may run through: a position at or past wrap_end moves back by
    // wrap_length (both 32.32). Only for 8 steps shorter than the loop; wrap_length 0: none.
    uint64_t wrap_end = UINT64_MAX;
    uint64_t wrap_length = 0;
    // Frames from data on that a kernel may load, played or not (a sample's frames, spares and
    // load slack): the wide loads of the AVX2 and AVX-512 kernels stay below it. 0: only the
    // frames the span plays.
    uint64_t readable = 0;
};

// The walk of a span's positions, held in locals by the kernels (stores to the output could
// otherwise alias the span's fields and force reloads).
struct SpanWalk {
    uint64_t step, wrap_end, wrap_length;
    explicit SpanWalk(const MixSpan& s)
        : step(s.step), wrap_end(s.wrap_end), wrap_length(s.wrap_length) {}
    // Position k frames on from p, k x step below wrap_length, p before wrap_end.
    template <bool Wrap> uint64_t at(uint64_t p, uint64_t k) const {
        uint64_t q = p + k * step;
        if constexpr (Wrap) q -= q >= wrap_end ? wrap_length : 0;
        return q;
    }
};

// The kernels, slowest first. Each gives the same bits.
enum class MixKernel : uint8_t { scalar, sse2, avx2, avx512 };

// Use the fastest kernel the build and the CPU have, but none past limit (for tests and
// benchmarks; the default is no limit). Not while a song plays.
void mix_span_limit_kernel(MixKernel limit);
// The kernel in use.
MixKernel mix_span_kernel();

// Adds the span into out (2 words per frame); position and gains are left where they end.
// saturate: clamp each sum at the int32 limits (needed only when the sums can reach them).
using MixSpanFunction = void (*)(int32_t* out, MixSpan& s, bool saturate);
// The kernel in use as its span function: the mixer takes it once per call, for all its spans.
MixSpanFunction mix_span_function();

#if defined(__x86_64__)
// The AVX2 kernel (mixer_span_avx2.cpp): rounds of 8 frames of a span whose gains fit 0..32767,
// and the frames past the last whole round in one more under a mask where its frame pairs come
// from contiguous loads; returns the frames done and leaves s at the rest.
bool mix_span_avx2_available();
uint32_t mix_span_avx2(int32_t* out, MixSpan& s, bool saturate);
// The same rounds with AVX-512 (F, BW, DQ, VL and VNNI) at 256 bits: its word permute takes the
// frame pairs from contiguous loads at steps up to 30 / 7.
bool mix_span_avx512_available();
uint32_t mix_span_avx512(int32_t* out, MixSpan& s, bool saturate);
// Rounds of 16 frames at 512 bits (mixer_span_avx512.cpp), the frames past them in one more
// under a mask where it can; returns the frames done (none for a loop shorter than 16 steps) and
// leaves s at the rest, for the 256-bit rounds.
uint32_t mix_span_avx512_wide(int32_t* out, MixSpan& s, bool saturate);
#endif

// Calls f.template operator()<a, b, c>() with the flags as template arguments.
template <typename F> inline void with_flags(bool a, bool b, bool c, F&& f) {
    if (a) {
        if (b)
            c ? f.template operator()<true, true, true>()
              : f.template operator()<true, true, false>();
        else
            c ? f.template operator()<true, false, true>()
              : f.template operator()<true, false, false>();
    } else {
        if (b)
            c ? f.template operator()<false, true, true>()
              : f.template operator()<false, true, false>();
        else
            c ? f.template operator()<false, false, true>()
              : f.template operator()<false, false, false>();
    }
}

// At least the largest magnitude among the 2n words at out (a bound, not always the maximum).
uint32_t mix_magnitude_bound(const int32_t* out, uint32_t n);

} // namespace vex
