// The span kernel eight frames a round with AVX2 (mixer_span_rounds.h), where the CPU has it
// (64-bit x86 only: 32-bit Windows does not align the stack for 32-byte spills).
//
// The frame pairs a round interpolates between come from two contiguous loads and permutes where
// the step is small enough for the round's eight positions to lie within them (most voices play
// below two frames per output frame), and from eight loads, one a frame, elsewhere.
#include "player/engine/simd.h"
#if defined(__x86_64__)
#define VEX_KERNEL_TARGET VEX_AVX2
#include "player/engine/mixer_span_rounds.h"

namespace vex {

namespace {

// Pairs at even offsets are the dwords of a load at the origin, pairs at odd offsets those of a
// load one frame on; vpermd takes each lane's from both and a blend picks one. Offsets 0..15:
// seven steps of at most 15 / 7 frames.
struct PairsAvx2 {
    static constexpr bool CONTIGUOUS = true;
    RoundOffsets<Avx2Lanes> at;
    const __m256i flip = _mm256_set1_epi32(INT32_MIN);
    __m256i kf_flipped;

    VEX_AVX2 explicit PairsAvx2(const MixSpan& s) : at(s, 15, 17) {
        kf_flipped = _mm256_xor_si256(at.kf, flip);
    }
    bool serves(uint64_t q) const { return at.serves(q); }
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
        return Avx2Lanes::pick_negative(_mm256_slli_epi32(offset, 31), from_odd, from_even);
    }
};

} // namespace

bool mix_span_avx2_available() {
    __builtin_cpu_init(); // also called from static initialisers, maybe before libgcc's own
    return __builtin_cpu_supports("avx2");
}

uint32_t mix_span_avx2(int32_t* out, MixSpan& s, bool saturate) {
    return mix_span_rounds<Avx2Lanes, PairsAvx2>(out, s, saturate);
}

} // namespace vex

#endif
