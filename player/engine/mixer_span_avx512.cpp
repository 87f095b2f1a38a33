// The span kernel with AVX-512 (F, BW, DQ, VL and VNNI), where the CPU has it: the rounds of
// mixer_span_rounds.h sixteen frames a round at 512 bits, which halves the instructions a frame
// takes (on the CPU measured a 512-bit round took about as long as a 256-bit one: a steady span
// 0.21 ns a voice-frame against 0.40), and eight at 256 bits for the frames past them. Beside
// AVX2's steps they add the products by VNNI and take the frame pairs with one word permute.
#include "player/engine/simd.h"
#if defined(__x86_64__)
#define VEX_KERNEL_TARGET VEX_AVX512
#include "player/engine/mixer_span_rounds.h"

namespace vex {

namespace {

// One two-source word permute of two loads of 2 WORDS frames takes each lane's pair, its words at
// the offset and the offset + 1: offsets 0..4 WORDS - 2, WORDS - 1 steps of at most that over
// WORDS - 1 frames (30 / 7 at 256 bits, 62 / 15 at 512), every step songs use.
template <class W> struct PairsPermute {
    using V = typename W::V;
    static constexpr bool CONTIGUOUS = true;
    static constexpr uint32_t LOAD_FRAMES = 4 * W::WORDS;
    RoundOffsets<W> at;
    V words; // each lane's word indices at a carry of 0

    VEX_AVX512 explicit PairsPermute(const MixSpan& s) : at(s, LOAD_FRAMES - 2, LOAD_FRAMES) {
        words = W::add32(W::or_(at.offset, W::slli32(at.offset, 16)), W::set1(0x10000));
    }
    bool serves(uint64_t q) const { return at.serves(q); }
    VEX_AVX512 V load(const int16_t* data, uint64_t q, V fraction) const {
        const int16_t* origin = data + static_cast<int64_t>(q >> 32) + at.origin;
        const V low = W::loadu(origin), high = W::loadu(origin + 2 * W::WORDS);
        const V index = W::add32_where(words, W::below_u32(fraction, at.kf), W::set1(0x10001));
        return W::permute_words(low, index, high);
    }
};

} // namespace

bool mix_span_avx512_available() {
    __builtin_cpu_init(); // also called from static initialisers, maybe before libgcc's own
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vnni");
}

uint32_t mix_span_avx512(int32_t* out, MixSpan& s, bool saturate) {
    return mix_span_rounds<Avx512Lanes256, PairsPermute<Avx512Lanes256>>(out, s, saturate);
}

uint32_t mix_span_avx512_wide(int32_t* out, MixSpan& s, bool saturate) {
    return mix_span_rounds<Avx512Lanes, PairsPermute<Avx512Lanes>>(out, s, saturate);
}

} // namespace vex

#endif
