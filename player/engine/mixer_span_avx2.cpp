// The span kernel eight frames a round with AVX2, and with AVX-512 where the CPU has it, picked at
// run time (64-bit x86 only: 32-bit Windows does not align the stack for 32-byte spills). The
// same integer steps as the SSE2 kernel in mixer_span.cpp, so the same bits.
//
// The frame pairs a round interpolates between come from two contiguous loads and permutes where
// the step is small enough for the round's eight positions to lie within them (most voices play
// below two frames per output frame), and from eight loads, one a frame, elsewhere.
#include "player/engine/mixer_span.h"
#include "player/engine/simd.h"

#if defined(__x86_64__)

namespace vex {

namespace {

#define VEX_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vnni")))

// Frames in the order 0 1 4 5 | 2 3 6 7, loaded one by one.
template <bool Wrap>
VEX_AVX2 inline __m256i load_pairs(const int16_t* data, const SpanWalk& walk, uint64_t q) {
    return _mm256_setr_epi32(
        frame_pair(data, q), frame_pair(data, walk.at<Wrap>(q, 1)),
        frame_pair(data, walk.at<Wrap>(q, 4)), frame_pair(data, walk.at<Wrap>(q, 5)),
        frame_pair(data, walk.at<Wrap>(q, 2)), frame_pair(data, walk.at<Wrap>(q, 3)),
        frame_pair(data, walk.at<Wrap>(q, 6)), frame_pair(data, walk.at<Wrap>(q, 7)));
}

// The round's lanes hold frames 0 1 4 5 | 2 3 6 7: the in-lane unpacks of the gain step turn that
// order back into frames 0..3 and 4..7.
constexpr uint32_t LANE_FRAME[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// Where frame k of a round reads, relative to the first frame's integer position i: k x step is
// KI 2^32 + KF (mod 2^64, so backward steps work alike), and frame k's integer position is
// i + KI + carry, the carry out of the first frame's fraction plus KF. That fraction plus KF is
// frame k's fraction, which the round has at hand: the carry is that fraction below KF.
struct RoundOffsets {
    __m256i kf;     // KF per lane
    __m256i offset; // KI - origin per lane: the frame's pair from the round's load origin
    int64_t origin; // the loads start at i + origin
    uint64_t last;  // the largest i + origin whose loads stay inside the readable frames
    bool usable;    // the step keeps every frame of a round within the loads

    // span: its step and readable frames; reach: frame offsets the loads cover past the origin
    // (the last pair starts there).
    VEX_AVX2 RoundOffsets(const MixSpan& s, int64_t reach, uint32_t load_frames) {
        const bool backward = static_cast<int64_t>(s.step) < 0;
        const uint64_t magnitude = backward ? 0 - s.step : s.step;
        // Frame 7 lies at most floor(fraction + 7 |step|) frames from frame 0.
        usable = magnitude <= (static_cast<uint64_t>(reach) << 32) / 7 && s.readable >= load_frames;
        origin = backward ? -reach : 0;
        last = usable ? s.readable - load_frames : 0;
        alignas(32) int32_t f[8], o[8];
        for (int lane = 0; lane < 8; ++lane) {
            const uint64_t k = LANE_FRAME[lane] * s.step;
            f[lane] = static_cast<int32_t>(static_cast<uint32_t>(k));
            o[lane] = static_cast<int32_t>(static_cast<uint32_t>(k >> 32) - origin);
        }
        kf = _mm256_load_si256(reinterpret_cast<const __m256i*>(f));
        offset = _mm256_load_si256(reinterpret_cast<const __m256i*>(o));
    }
    // The first frame of the round needs no more frames than are readable.
    bool fits(uint64_t q) const { return (q >> 32) + origin <= last; }
};

// AVX2: pairs at even offsets are the dwords of a load at the origin, pairs at odd offsets those
// of a load one frame on; vpermd takes each lane's from both and a blend picks one. Offsets
// 0..15: seven steps of at most 15 / 7 frames.
struct PairsAvx2 {
    static constexpr int64_t REACH = 15;
    static constexpr uint32_t LOAD_FRAMES = 17;
    RoundOffsets at;
    const __m256i flip = _mm256_set1_epi32(INT32_MIN);
    __m256i kf_flipped;

    VEX_AVX2 explicit PairsAvx2(const MixSpan& s) : at(s, REACH, LOAD_FRAMES) {
        kf_flipped = _mm256_xor_si256(at.kf, flip);
    }
    VEX_AVX2 __m256i load(const int16_t* data, uint64_t q, __m256i fraction) const {
        const int16_t* origin = data + static_cast<int64_t>(q >> 32) + at.origin;
        const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(origin));
        const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(origin + 1));
        // Unsigned fraction < KF as a signed compare of both with their top bits flipped.
        const __m256i carry = _mm256_cmpgt_epi32(kf_flipped, _mm256_xor_si256(fraction, flip));
        const __m256i offset = _mm256_sub_epi32(at.offset, carry);
        const __m256i half = _mm256_srli_epi32(offset, 1);
        const __m256i from_even = _mm256_permutevar8x32_epi32(even, half);
        const __m256i from_odd = _mm256_permutevar8x32_epi32(odd, half);
        return _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(from_even), _mm256_castsi256_ps(from_odd),
                             _mm256_castsi256_ps(_mm256_slli_epi32(offset, 31))));
    }
};

// AVX-512: one two-source word permute of 32 frames takes each lane's pair, its words at the
// offset and the offset + 1. Offsets 0..30: seven steps of at most 30 / 7 frames, every step
// songs use.
struct PairsAvx512 {
    static constexpr int64_t REACH = 30;
    static constexpr uint32_t LOAD_FRAMES = 32;
    RoundOffsets at;
    __m256i words; // each lane's word indices at a carry of 0

    VEX_AVX512 explicit PairsAvx512(const MixSpan& s) : at(s, REACH, LOAD_FRAMES) {
        words = _mm256_add_epi32(_mm256_or_si256(at.offset, _mm256_slli_epi32(at.offset, 16)),
                                 _mm256_set1_epi32(0x10000));
    }
    VEX_AVX512 __m256i load(const int16_t* data, uint64_t q, __m256i fraction) const {
        const int16_t* origin = data + static_cast<int64_t>(q >> 32) + at.origin;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(origin));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(origin + 16));
        const __mmask8 carry = _mm256_cmplt_epu32_mask(fraction, at.kf);
        const __m256i index =
            _mm256_mask_add_epi32(words, carry, words, _mm256_set1_epi32(0x10001));
        return _mm256_permutex2var_epi16(low, index, high);
    }
};

VEX_AVX2 inline __m256i byte_picks(const BytePicks& p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p.b));
}

#define VEX_ROUNDS_TARGET VEX_AVX2
#define VEX_ROUNDS_PAIRS PairsAvx2
namespace avx2 {
// acc + the word products of a and b summed in pairs.
VEX_AVX2 inline __m256i madd_add(__m256i acc, __m256i a, __m256i b) {
    return _mm256_add_epi32(acc, _mm256_madd_epi16(a, b));
}
#include "player/engine/mixer_span_rounds.h"
} // namespace avx2
#undef VEX_ROUNDS_TARGET
#undef VEX_ROUNDS_PAIRS

#define VEX_ROUNDS_TARGET VEX_AVX512
#define VEX_ROUNDS_PAIRS PairsAvx512
namespace avx512 {
// One instruction with VNNI.
VEX_AVX512 inline __m256i madd_add(__m256i acc, __m256i a, __m256i b) {
    return _mm256_dpwssd_epi32(acc, a, b);
}
#include "player/engine/mixer_span_rounds.h"
} // namespace avx512
#undef VEX_ROUNDS_TARGET
#undef VEX_ROUNDS_PAIRS

} // namespace

bool mix_span_avx2_available() {
    __builtin_cpu_init(); // also called from static initialisers, maybe before libgcc's own
    return __builtin_cpu_supports("avx2");
}

bool mix_span_avx512_available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vnni");
}

uint32_t mix_span_avx2(int32_t* out, MixSpan& s, bool saturate) {
    const uint32_t frames = s.frames, rounds = frames / 8;
    const bool ramp = (s.ramp_left | s.ramp_right) != 0;
    if (!ramp && ((s.left | s.right) & 127) == 0)
        with_flags(false, saturate, s.wrap_length != 0, [&]<bool, bool Saturate, bool Wrap>() {
            avx2::mix_rounds<false, Saturate, Wrap, true>(out, s, rounds);
        });
    else
        with_flags(ramp, saturate, s.wrap_length != 0, [&]<bool Ramp, bool Saturate, bool Wrap>() {
            avx2::mix_rounds<Ramp, Saturate, Wrap, false>(out, s, rounds);
        });
    return frames - s.frames;
}

uint32_t mix_span_avx512(int32_t* out, MixSpan& s, bool saturate) {
    const uint32_t frames = s.frames, rounds = frames / 8;
    const bool ramp = (s.ramp_left | s.ramp_right) != 0;
    if (!ramp && ((s.left | s.right) & 127) == 0)
        with_flags(false, saturate, s.wrap_length != 0, [&]<bool, bool Saturate, bool Wrap>() {
            avx512::mix_rounds<false, Saturate, Wrap, true>(out, s, rounds);
        });
    else
        with_flags(ramp, saturate, s.wrap_length != 0, [&]<bool Ramp, bool Saturate, bool Wrap>() {
            avx512::mix_rounds<Ramp, Saturate, Wrap, false>(out, s, rounds);
        });
    return frames - s.frames;
}

} // namespace vex

#endif
