#include "player/engine/mixer_span.h"
#include "player/engine/simd.h"
#if defined(VEX_SIMD_SSE2)
#define VEX_KERNEL_TARGET
#include "player/engine/mixer_span_rounds.h"
#endif

#include <algorithm>
#include <atomic>

namespace vex {

namespace {

// One side's share of the interpolated value v (6 fraction bits) at gain g (times 128). With an
// unclamped final volume it can pass the int32 range on its own, so it stays in 64 bits until
// it is added.
inline int64_t contribution(int64_t v, int64_t g) {
    const int64_t p = v * g;
    const int64_t c = (p >> 6) + (p < 0 ? 1 : 0);
    return c >> 1;
}

inline int32_t add_saturated_wide(int32_t sum, int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(sum + value, INT32_MIN, INT32_MAX));
}

template <bool Saturate, bool Wrap> void mix_span_scalar(int32_t* out, MixSpan& s) {
    // 64-bit locals spare the loop its sign extensions; gains stay within 32 bits.
    const SpanWalk walk(s);
    const int16_t* const data = s.data;
    uint64_t p = s.position;
    int64_t left = s.left;
    int64_t right = s.right;
    const int64_t ramp_left = s.ramp_left;
    const int64_t ramp_right = s.ramp_right;
    int32_t* const end = out + 2 * s.frames;
    while (out != end) {
        const int16_t* frame = data + (p >> 32);
        const int64_t s0 = frame[0];
        const int64_t s1 = frame[1];
        const int64_t half_fraction = static_cast<uint32_t>(p) >> 1;
        const int64_t value = 64 * s0 + (((s1 - s0) * half_fraction) >> 25);
        const int64_t l = contribution(value, left);
        const int64_t r = contribution(value, right);
        if constexpr (Saturate) {
            out[0] = add_saturated_wide(out[0], l);
            out[1] = add_saturated_wide(out[1], r);
        } else {
            // The caller has bounded the sums: they cannot leave the int32 range.
            out[0] = static_cast<int32_t>(static_cast<uint32_t>(out[0]) + static_cast<uint32_t>(l));
            out[1] = static_cast<int32_t>(static_cast<uint32_t>(out[1]) + static_cast<uint32_t>(r));
        }
        left += ramp_left;
        right += ramp_right;
        p = walk.at<Wrap>(p, 1);
        out += 2;
    }
    s.left = static_cast<int32_t>(left);
    s.right = static_cast<int32_t>(right);
    s.position = p;
}

#if defined(VEX_SIMD_SSE2)

// The vector path's multiplies are 16-bit: every gain used in the span must lie in 0..32767.
bool gains_fit_16_bits(const MixSpan& s) {
    const int64_t last = int64_t{s.frames} - 1;
    const int64_t l0 = s.left, l1 = s.left + last * s.ramp_left;
    const int64_t r0 = s.right, r1 = s.right + last * s.ramp_right;
    auto fits = [](int64_t g) { return g >= 0 && g <= 32767; };
    return fits(l0) && fits(l1) && fits(r0) && fits(r1);
}

#endif

// Each kernel over a whole span: its vector rounds where the gains allow them, the scalar kernel
// for the frames left.
void span_scalar(int32_t* out, MixSpan& s, bool saturate) {
    with_flags(false, saturate, s.wrap_length != 0,
               [&]<bool, bool Saturate, bool Wrap>() { mix_span_scalar<Saturate, Wrap>(out, s); });
}

#if defined(VEX_SIMD_SSE2)
// Four frames a round (mixer_span_rounds.h), frame pairs loaded one by one.
void sse2_rounds(int32_t*& out, MixSpan& s, bool saturate) {
    out += 2 * mix_span_rounds<Sse2Lanes, PairsOneByOne>(out, s, saturate);
}

void span_sse2(int32_t* out, MixSpan& s, bool saturate) {
    if (s.frames >= 4 && gains_fit_16_bits(s)) sse2_rounds(out, s, saturate);
    span_scalar(out, s, saturate);
}
#endif

#if defined(VEX_SIMD_AVX2)
void span_avx2(int32_t* out, MixSpan& s, bool saturate) {
    if (gains_fit_16_bits(s)) {
        out += 2 * mix_span_avx2(out, s, saturate);
        if (s.frames >= 4) sse2_rounds(out, s, saturate);
    }
    if (s.frames != 0) span_scalar(out, s, saturate);
}

void span_avx512(int32_t* out, MixSpan& s, bool saturate) {
    if (gains_fit_16_bits(s)) {
        out += 2 * mix_span_avx512_wide(out, s, saturate);
        if (s.frames != 0) out += 2 * mix_span_avx512(out, s, saturate);
        if (s.frames >= 4) sse2_rounds(out, s, saturate);
    }
    if (s.frames != 0) span_scalar(out, s, saturate);
}
#endif

// By MixKernel; a kernel the build lacks falls back to the next slower one.
#if defined(VEX_SIMD_AVX2)
constexpr MixSpanFunction SPAN_FUNCTIONS[] = {span_scalar, span_sse2, span_avx2, span_avx512};
#elif defined(VEX_SIMD_SSE2)
constexpr MixSpanFunction SPAN_FUNCTIONS[] = {span_scalar, span_sse2, span_sse2, span_sse2};
#else
constexpr MixSpanFunction SPAN_FUNCTIONS[] = {span_scalar, span_scalar, span_scalar, span_scalar};
#endif

MixKernel best_kernel() {
#if defined(VEX_SIMD_AVX2)
    if (mix_span_avx512_available()) return MixKernel::avx512;
    if (mix_span_avx2_available()) return MixKernel::avx2;
#endif
#if defined(VEX_SIMD_SSE2)
    return MixKernel::sse2;
#else
    return MixKernel::scalar;
#endif
}

// Set by tests and benchmarks on their thread, read by whichever thread renders.
std::atomic<MixKernel> kernel{best_kernel()};

} // namespace

void mix_span_limit_kernel(MixKernel limit) {
    kernel.store(std::min(best_kernel(), limit), std::memory_order_relaxed);
}

MixKernel mix_span_kernel() {
    return kernel.load(std::memory_order_relaxed);
}

MixSpanFunction mix_span_function() {
    return SPAN_FUNCTIONS[static_cast<uint8_t>(mix_span_kernel())];
}

uint32_t mix_magnitude_bound(const int32_t* out, uint32_t n) {
    // x ^ (x >> 31) is |x| for x >= 0 and |x| - 1 below: OR-ing them bounds every magnitude.
    uint32_t i = 0, bits = 0;
#if defined(VEX_SIMD_SSE2)
    __m128i acc = _mm_setzero_si128();
    for (; i + 4 <= 2 * n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        acc = _mm_or_si128(acc, _mm_xor_si128(x, _mm_srai_epi32(x, 31)));
    }
    acc = _mm_or_si128(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_or_si128(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    bits = static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
#endif
    for (; i < 2 * n; ++i) bits |= static_cast<uint32_t>(out[i] ^ (out[i] >> 31));
    return bits + 1; // at most 2^31
}

} // namespace vex
