// The span kernel eight frames a round with AVX2, picked at run time where the CPU
// has it (64-bit x86 only: 32-bit Windows does not align the stack for 32-byte spills). The same
// integer steps as the SSE2 kernel in mixer_span.cpp, so the same bits.
#include "player/engine/mixer_span.h"
#include "player/engine/simd.h"

#if defined(__x86_64__)

namespace vex {

namespace {

// Frames in the order 0 1 4 5 | 2 3 6 7, loaded one by one: the gather instruction is slower
// than eight loads on the CPUs measured.
template <bool Wrap>
VEX_AVX2 inline __m256i load_pairs(const int16_t* data, const SpanWalk& walk, uint64_t q) {
    return _mm256_setr_epi32(
        frame_pair(data, q), frame_pair(data, walk.at<Wrap>(q, 1)),
        frame_pair(data, walk.at<Wrap>(q, 4)), frame_pair(data, walk.at<Wrap>(q, 5)),
        frame_pair(data, walk.at<Wrap>(q, 2)), frame_pair(data, walk.at<Wrap>(q, 3)),
        frame_pair(data, walk.at<Wrap>(q, 6)), frame_pair(data, walk.at<Wrap>(q, 7)));
}

template <bool Ramp, bool Saturate, bool Wrap>
VEX_AVX2 void mix_rounds(int32_t* out, MixSpan& s, uint32_t rounds) {
    const uint64_t step = s.step, p = s.position;
    // The fractions of frames 0 1 4 5 | 2 3 6 7: the in-lane unpacks below turn that order back
    // into frames 0..3 and 4..7. Low halves of 64-bit sums are the 32-bit sums of low halves.
    const uint32_t p32 = static_cast<uint32_t>(p), s32 = static_cast<uint32_t>(step);
    auto fraction_of = [&](uint32_t k) { return static_cast<int32_t>(p32 + k * s32); };
    __m256i fraction =
        _mm256_setr_epi32(fraction_of(0), fraction_of(1), fraction_of(4), fraction_of(5),
                          fraction_of(2), fraction_of(3), fraction_of(6), fraction_of(7));
    const __m256i fraction_step = _mm256_set1_epi32(static_cast<int32_t>(8 * s32));
    const __m256i mask_low7 = _mm256_set1_epi32(127);
    const __m256i mask_high16 = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
    const __m256i mask_byte = _mm256_set1_epi32(255);
    const __m256i sixty_four = _mm256_set1_epi32(64);
    const SpanWalk walk(s);
    const int16_t* const data = s.data;
    uint64_t q = p;

    const int32_t l = s.left, r = s.right, rl = s.ramp_left, rr = s.ramp_right;
    const __m256i gain03 =
        _mm256_setr_epi32(l, r, l + rl, r + rr, l + 2 * rl, r + 2 * rr, l + 3 * rl, r + 3 * rr);
    const __m256i ramp4 =
        _mm256_setr_epi32(4 * rl, 4 * rr, 4 * rl, 4 * rr, 4 * rl, 4 * rr, 4 * rl, 4 * rr);
    const __m256i gain47 = _mm256_add_epi32(gain03, ramp4);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    __m256i low03 = _mm256_and_si256(gain03, low16), high03 = _mm256_slli_epi32(gain03, 16);
    __m256i low47 = _mm256_and_si256(gain47, low16), high47 = _mm256_slli_epi32(gain47, 16);
    const __m256i ramp8 = _mm256_add_epi32(ramp4, ramp4);
    const __m256i ramp_low = _mm256_and_si256(ramp8, low16);
    const __m256i ramp_high = _mm256_slli_epi32(ramp8, 16);

    for (uint32_t round = 0; round < rounds; ++round) {
        // Most rounds of a looping span stay short of the loop end: only the others test every
        // frame for the wrap.
        const __m256i pairs = Wrap && walk.at<false>(q, 7) >= walk.wrap_end
                                  ? load_pairs<true>(data, walk, q)
                                  : load_pairs<false>(data, walk, q);
        q = walk.at<Wrap>(q, 8);

        const __m256i a = pair_weights(_mm256_srli_epi32(fraction, 17));
        const __m256i b1 =
            pair_weights(_mm256_and_si256(_mm256_srli_epi32(fraction, 9), mask_byte));
        const __m256i b0 =
            pair_weights(_mm256_and_si256(_mm256_srli_epi32(fraction, 1), mask_byte));
        __m256i t = _mm256_srai_epi32(_mm256_madd_epi16(pairs, b0), 8);
        t = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, b1), t), 8);
        t = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, a), t), 9);
        const __m256i v = _mm256_add_epi32(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 10), t);
        fraction = _mm256_add_epi32(fraction, fraction_step);

        const __m256i split = _mm256_or_si256(
            _mm256_and_si256(v, mask_low7), _mm256_and_si256(_mm256_slli_epi32(v, 9), mask_high16));
        const __m256i bias = _mm256_and_si256(_mm256_srai_epi32(v, 31), sixty_four);
        const __m256i split03 = _mm256_unpacklo_epi32(split, split);
        const __m256i split47 = _mm256_unpackhi_epi32(split, split);
        const __m256i bias03 = _mm256_unpacklo_epi32(bias, bias);
        const __m256i bias47 = _mm256_unpackhi_epi32(bias, bias);
        const __m256i c03 = _mm256_add_epi32(
            _mm256_madd_epi16(split03, high03),
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(split03, low03), bias03), 7));
        const __m256i c47 = _mm256_add_epi32(
            _mm256_madd_epi16(split47, high47),
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(split47, low47), bias47), 7));

        __m256i* o = reinterpret_cast<__m256i*>(out);
        const __m256i o03 = _mm256_loadu_si256(o), o47 = _mm256_loadu_si256(o + 1);
        if constexpr (Saturate) {
            _mm256_storeu_si256(o, add_saturated(o03, c03));
            _mm256_storeu_si256(o + 1, add_saturated(o47, c47));
        } else {
            _mm256_storeu_si256(o, _mm256_add_epi32(o03, c03));
            _mm256_storeu_si256(o + 1, _mm256_add_epi32(o47, c47));
        }
        out += 16;
        if constexpr (Ramp) {
            low03 = _mm256_add_epi16(low03, ramp_low);
            low47 = _mm256_add_epi16(low47, ramp_low);
            high03 = _mm256_add_epi16(high03, ramp_high);
            high47 = _mm256_add_epi16(high47, ramp_high);
        }
    }
    const uint32_t done = 8 * rounds;
    s.position = q;
    s.left = static_cast<int32_t>(static_cast<uint32_t>(l) + done * static_cast<uint32_t>(rl));
    s.right = static_cast<int32_t>(static_cast<uint32_t>(r) + done * static_cast<uint32_t>(rr));
    s.frames -= done;
}

} // namespace

bool mix_span_avx2_available() {
    __builtin_cpu_init(); // also called from static initialisers, maybe before libgcc's own
    return __builtin_cpu_supports("avx2");
}

uint32_t mix_span_avx2(int32_t* out, MixSpan& s, bool saturate) {
    const uint32_t rounds = s.frames / 8;
    if (rounds == 0) return 0;
    with_flags((s.ramp_left | s.ramp_right) != 0, saturate, s.wrap_length != 0,
               [&]<bool Ramp, bool Saturate, bool Wrap>() {
                   mix_rounds<Ramp, Saturate, Wrap>(out, s, rounds);
               });
    return 8 * rounds;
}

} // namespace vex

#endif
