#include "player/engine/mixer_span.h"
#include "player/engine/simd.h"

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

// Four frames a round, exactly the scalar arithmetic rearranged into 16-bit multiplies:
//  - interpolation: floor(d x f / 2^25) with d = s1 - s0 (17 bits) and f the half fraction
//    (31 bits) is built from f's pieces a = f >> 16, b1 = f >> 8 & 255, b0 = f & 255 as
//    floor((d a + floor((d b1 + floor(d b0 / 2^8)) / 2^8)) / 2^9); each d x piece is one
//    pmaddwd of the frame pair (s0, s1) with (-piece, piece) and stays below 2^31.
//  - gain: the scalar floor(c / 2), c = floor(v g / 64) + (v g < 0), equals
//    floor((v g + 64 [v g < 0]) / 128); with v = 128 vh + vl (vl 0..127) and g >= 0 that is
//    vh g + floor((vl g + 64 [v < 0]) / 128), two pmaddwd of (vl, vh) with (g, 0) and (0, g).
// Needs gains within 0..32767 over the whole span; the caller checks.
template <bool Wrap>
inline __m128i load_pairs(const int16_t* data, const SpanWalk& walk, uint64_t p) {
    return _mm_setr_epi32(frame_pair(data, p), frame_pair(data, walk.at<Wrap>(p, 1)),
                          frame_pair(data, walk.at<Wrap>(p, 2)),
                          frame_pair(data, walk.at<Wrap>(p, 3)));
}

template <bool Ramp, bool Saturate, bool Wrap>
void mix_span_sse2(int32_t* out, MixSpan& s, uint32_t rounds) {
    const SpanWalk walk(s);
    const int16_t* const data = s.data;
    const uint64_t step = s.step;
    uint64_t p = s.position;
    const uint32_t p32 = static_cast<uint32_t>(p), s32 = static_cast<uint32_t>(step);
    __m128i fraction =
        _mm_setr_epi32(static_cast<int32_t>(p32), static_cast<int32_t>(p32 + s32),
                       static_cast<int32_t>(p32 + 2 * s32), static_cast<int32_t>(p32 + 3 * s32));
    const __m128i fraction_step = _mm_set1_epi32(static_cast<int32_t>(4 * s32));
    const __m128i mask_low7 = _mm_set1_epi32(127);
    const __m128i mask_high16 = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
    const __m128i mask_byte = _mm_set1_epi32(255);
    const __m128i sixty_four = _mm_set1_epi32(64);

    // Gains of frames (0, 1) and (2, 3) as (g, 0) and (0, g) pairs, left and right interleaved.
    const int32_t l = s.left, r = s.right, rl = s.ramp_left, rr = s.ramp_right;
    __m128i gain01 = _mm_setr_epi32(l, r, l + rl, r + rr);
    __m128i gain23 = _mm_setr_epi32(l + 2 * rl, r + 2 * rr, l + 3 * rl, r + 3 * rr);
    __m128i low01 = _mm_and_si128(gain01, _mm_set1_epi32(0xFFFF));
    __m128i low23 = _mm_and_si128(gain23, _mm_set1_epi32(0xFFFF));
    __m128i high01 = _mm_slli_epi32(gain01, 16);
    __m128i high23 = _mm_slli_epi32(gain23, 16);
    const __m128i ramp4 = _mm_setr_epi32(4 * rl, 4 * rr, 4 * rl, 4 * rr);
    const __m128i ramp_low = _mm_and_si128(ramp4, _mm_set1_epi32(0xFFFF));
    const __m128i ramp_high = _mm_slli_epi32(ramp4, 16);

    for (uint32_t round = 0; round < rounds; ++round) {
        // Most rounds of a looping span stay short of the loop end: only the others test every
        // frame for the wrap.
        const __m128i pairs = Wrap && walk.at<false>(p, 3) >= walk.wrap_end
                                  ? load_pairs<true>(data, walk, p)
                                  : load_pairs<false>(data, walk, p);
        p = walk.at<Wrap>(p, 4);

        const __m128i a = pair_weights(_mm_srli_epi32(fraction, 17));
        const __m128i b1 = pair_weights(_mm_and_si128(_mm_srli_epi32(fraction, 9), mask_byte));
        const __m128i b0 = pair_weights(_mm_and_si128(_mm_srli_epi32(fraction, 1), mask_byte));
        __m128i t = _mm_srai_epi32(_mm_madd_epi16(pairs, b0), 8);
        t = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, b1), t), 8);
        t = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, a), t), 9);
        const __m128i v = _mm_add_epi32(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 10), t);
        fraction = _mm_add_epi32(fraction, fraction_step);

        // (vl, vh) per frame, and the rounding bias of negative values.
        const __m128i split = _mm_or_si128(_mm_and_si128(v, mask_low7),
                                           _mm_and_si128(_mm_slli_epi32(v, 9), mask_high16));
        const __m128i bias = _mm_and_si128(_mm_srai_epi32(v, 31), sixty_four);
        const __m128i split01 = _mm_unpacklo_epi32(split, split);
        const __m128i split23 = _mm_unpackhi_epi32(split, split);
        const __m128i bias01 = _mm_unpacklo_epi32(bias, bias);
        const __m128i bias23 = _mm_unpackhi_epi32(bias, bias);
        const __m128i c01 =
            _mm_add_epi32(_mm_madd_epi16(split01, high01),
                          _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(split01, low01), bias01), 7));
        const __m128i c23 =
            _mm_add_epi32(_mm_madd_epi16(split23, high23),
                          _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(split23, low23), bias23), 7));

        __m128i* o = reinterpret_cast<__m128i*>(out);
        const __m128i o01 = _mm_loadu_si128(o), o23 = _mm_loadu_si128(o + 1);
        if constexpr (Saturate) {
            _mm_storeu_si128(o, add_saturated(o01, c01));
            _mm_storeu_si128(o + 1, add_saturated(o23, c23));
        } else {
            _mm_storeu_si128(o, _mm_add_epi32(o01, c01));
            _mm_storeu_si128(o + 1, _mm_add_epi32(o23, c23));
        }
        out += 8;
        if constexpr (Ramp) {
            low01 = _mm_add_epi16(low01, ramp_low);
            low23 = _mm_add_epi16(low23, ramp_low);
            high01 = _mm_add_epi16(high01, ramp_high);
            high23 = _mm_add_epi16(high23, ramp_high);
        }
    }
    const uint32_t done = 4 * rounds;
    s.position = p;
    s.left = static_cast<int32_t>(static_cast<uint32_t>(l) + done * static_cast<uint32_t>(rl));
    s.right = static_cast<int32_t>(static_cast<uint32_t>(r) + done * static_cast<uint32_t>(rr));
    s.frames -= done;
}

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
void sse2_rounds(int32_t*& out, MixSpan& s, bool saturate) {
    const uint32_t rounds = s.frames / 4;
    with_flags((s.ramp_left | s.ramp_right) != 0, saturate, s.wrap_length != 0,
               [&]<bool Ramp, bool Saturate, bool Wrap>() {
                   mix_span_sse2<Ramp, Saturate, Wrap>(out, s, rounds);
               });
    out += 8 * rounds;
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
