// The vector widths the kernels are written over: the span kernel's rounds
// (mixer_span_rounds.h) and the block conversion's (core/convert_rounds.h) name a width's steps
// alike at every width, so that each round is written once. A width is a struct of static
// functions over its vector of 32-bit lanes (WORDS of them); where an instruction set lacks a step
// or has a better one (SSE2 has no byte shuffle, AVX-512 has masks and VNNI), the width's own
// function says how. The AVX2 and AVX-512 ones are compiled for their targets alone, in any file:
// their callers check the CPU.
#pragma once

#include <cstdint>
#include <cstring>

// The kernels a build may choose from. VEX_MIX_SCALAR_ONLY leaves the scalar ones alone, for a
// program built for size whose song needs no speed (the intro).
#if defined(__SSE2__) && !defined(VEX_MIX_SCALAR_ONLY)
#define VEX_SIMD_SSE2 1
#endif
#if defined(__x86_64__) && !defined(VEX_MIX_SCALAR_ONLY)
#define VEX_SIMD_AVX2 1
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
// GCC 12 warns of the deliberately undefined vector some of its 512-bit intrinsics start from
// (_mm512_undefined_epi32) once they are inlined; later versions no longer do.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
// 64-bit x86 only: 32-bit Windows does not align the stack for 32-byte spills.
#define VEX_AVX2 __attribute__((target("avx2")))
// What the AVX-512 kernels need (the mixer's checks the CPU for all of it), at 512 and 256 bits.
#define VEX_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl,avx512vnni")))
#endif

namespace vex {

// The two frames at the integer part of the 32.32 position p, s0 low and s1 high.
inline int32_t frame_pair(const int16_t* data, uint64_t p) {
    int32_t pair;
    std::memcpy(&pair, data + (p >> 32), sizeof pair); // little-endian
    return pair;
}

// Byte shuffle controls (vpshufb, per 128-bit lane, repeated to 64 bytes): per 32-bit lane the
// bytes lo, hi, lo, hi of the lane, hi -1 a zero byte. The span kernels take the word pairs
// (b0, b0), (b1, b1) and (a, a) of a fraction's pieces with them.
struct BytePicks {
    alignas(64) uint8_t b[64];
    constexpr BytePicks(int lo, int hi) : b{} {
        for (int i = 0; i < 64; i += 4) {
            const int lane = i & 15;
            b[i] = b[i + 2] = static_cast<uint8_t>(lane + lo);
            b[i + 1] = b[i + 3] = hi < 0 ? 0x80 : static_cast<uint8_t>(lane + hi);
        }
    }
};
inline constexpr BytePicks PICK_B0{0, -1}, PICK_B1{1, -1}, PICK_A{2, 3};

// The steps every width has, and the width's own:
//   set(x...)                 the lanes in order; set1, set1_16 one 32-bit or 16-bit value in all
//   load, loadu, storeu       aligned load, unaligned load and store
//   add32, add16, and_, or_, xor_, abs32, srai32, srli32, slli32, srli16, slli16, unpacklo32,
//   unpackhi32
//   pick_negative(m, x, y)    per lane x where m is negative, y elsewhere
//   below_u32, add32_where, permute_words  (AVX-512) an unsigned compare to a lane mask, an add in
//                             the lanes of a mask, and a two-source word permute
//   madd16(a, b)              the word products summed in pairs (pmaddwd); madd_add adds them to
//                             an accumulator (one instruction with VNNI)
//   mullo32                   (not SSE2) the low halves of the 32-bit products
// Steps of the span kernel (mixer_span_rounds.h has the arithmetic):
//   weights(fraction, w0, w1, wa)  from f = fraction >> 1 and its pieces b0 = f & 255,
//                             b1 = f >> 8 & 255 and a = f >> 16 the word pairs (-b0, b0),
//                             (256 - b1, b1) and (32767 - a, a) per lane
//   split(x)                  the low word's bits 9..15 in its low 7 bits, the high word kept
//   first_lanes(n), load_masked, store_masked  (not SSE2) the lanes below n as a mask, and a
//                             load (zeros elsewhere) and a store of those lanes alone
// Steps of the block conversion (core/convert_rounds.h):
//   pack_words(a, b)          the lanes of a then b, saturated to 16-bit words, in order
//   mulhi_u16                 the high words of the unsigned 16-bit products
//   copy_signs(v, a, b)       each word of v negated where the lane of a then b it stands for is
//                             negative (v is 0 where that lane is)

#if defined(__SSE2__)

struct Sse2Lanes {
    using V = __m128i;
    static constexpr uint32_t WORDS = 4;

    static V set(int32_t a, int32_t b, int32_t c, int32_t d) { return _mm_setr_epi32(a, b, c, d); }
    static V set1(int32_t x) { return _mm_set1_epi32(x); }
    static V set1_16(int16_t x) { return _mm_set1_epi16(x); }
    static V load(const void* p) { return _mm_load_si128(static_cast<const V*>(p)); }
    static V loadu(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    static void storeu(void* p, V x) { _mm_storeu_si128(static_cast<V*>(p), x); }
    static V add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V xor_(V a, V b) { return _mm_xor_si128(a, b); }
    static V abs32(V a) {
        const V sign = _mm_srai_epi32(a, 31);
        return _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
    }
    static V srai32(V a, int n) { return _mm_srai_epi32(a, n); }
    static V srli32(V a, int n) { return _mm_srli_epi32(a, n); }
    static V slli32(V a, int n) { return _mm_slli_epi32(a, n); }
    static V srli16(V a, int n) { return _mm_srli_epi16(a, n); }
    static V slli16(V a, int n) { return _mm_slli_epi16(a, n); }
    static V unpacklo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static V unpackhi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    static V madd16(V a, V b) { return _mm_madd_epi16(a, b); }
    static V madd_add(V acc, V a, V b) { return _mm_add_epi32(acc, _mm_madd_epi16(a, b)); }
    static V mulhi_u16(V a, V b) { return _mm_mulhi_epu16(a, b); }

    static V pick_negative(V m, V x, V y) {
        const V n = _mm_srai_epi32(m, 31);
        return _mm_or_si128(_mm_and_si128(n, x), _mm_andnot_si128(n, y));
    }

    // No byte shuffle: the pieces by shifts and masks, each made (-piece, piece) by one
    // subtraction from itself moved to the high word.
    static void weights(V fraction, V& w0, V& w1, V& wa) {
        const V byte = _mm_set1_epi32(255);
        w0 = pair_weights(_mm_and_si128(_mm_srli_epi32(fraction, 1), byte));
        w1 = _mm_add_epi16(pair_weights(_mm_and_si128(_mm_srli_epi32(fraction, 9), byte)),
                           _mm_set1_epi32(256));
        wa = _mm_add_epi16(pair_weights(_mm_srli_epi32(fraction, 17)), _mm_set1_epi32(32767));
    }
    static V split(V x) {
        return _mm_or_si128(_mm_and_si128(x, _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u))),
                            _mm_and_si128(_mm_srli_epi16(x, 9), _mm_set1_epi32(0xFFFF)));
    }

    static V pack_words(V a, V b) { return _mm_packs_epi32(a, b); }
    // The lanes' signs as words from the sign masks abs32 takes too.
    static V copy_signs(V v, V a, V b) {
        const V negative = _mm_packs_epi32(_mm_srai_epi32(a, 31), _mm_srai_epi32(b, 31));
        return _mm_sub_epi16(_mm_xor_si128(v, negative), negative);
    }

  private:
    // (-piece, piece) from a piece below 2^15 in the low word.
    static V pair_weights(V piece) { return _mm_sub_epi16(_mm_slli_epi32(piece, 16), piece); }
};

#endif

#if defined(__x86_64__)

struct Avx2Lanes {
    using V = __m256i;
    using Mask = __m256i; // all ones in a lane that is in
    static constexpr uint32_t WORDS = 8;

    VEX_AVX2 static V set(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                          int32_t g, int32_t h) {
        return _mm256_setr_epi32(a, b, c, d, e, f, g, h);
    }
    VEX_AVX2 static V set1(int32_t x) { return _mm256_set1_epi32(x); }
    VEX_AVX2 static V set1_16(int16_t x) { return _mm256_set1_epi16(x); }
    VEX_AVX2 static V load(const void* p) { return _mm256_load_si256(static_cast<const V*>(p)); }
    VEX_AVX2 static V loadu(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    VEX_AVX2 static void storeu(void* p, V x) { _mm256_storeu_si256(static_cast<V*>(p), x); }
    VEX_AVX2 static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    VEX_AVX2 static V add16(V a, V b) { return _mm256_add_epi16(a, b); }
    VEX_AVX2 static V and_(V a, V b) { return _mm256_and_si256(a, b); }
    VEX_AVX2 static V or_(V a, V b) { return _mm256_or_si256(a, b); }
    VEX_AVX2 static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
    VEX_AVX2 static V abs32(V a) { return _mm256_abs_epi32(a); }
    VEX_AVX2 static V srai32(V a, int n) { return _mm256_srai_epi32(a, n); }
    VEX_AVX2 static V srli32(V a, int n) { return _mm256_srli_epi32(a, n); }
    VEX_AVX2 static V slli32(V a, int n) { return _mm256_slli_epi32(a, n); }
    VEX_AVX2 static V srli16(V a, int n) { return _mm256_srli_epi16(a, n); }
    VEX_AVX2 static V slli16(V a, int n) { return _mm256_slli_epi16(a, n); }
    VEX_AVX2 static V unpacklo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    VEX_AVX2 static V unpackhi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
    VEX_AVX2 static V madd16(V a, V b) { return _mm256_madd_epi16(a, b); }
    VEX_AVX2 static V madd_add(V acc, V a, V b) {
        return _mm256_add_epi32(acc, _mm256_madd_epi16(a, b));
    }
    VEX_AVX2 static V mullo32(V a, V b) { return _mm256_mullo_epi32(a, b); }
    VEX_AVX2 static V mulhi_u16(V a, V b) { return _mm256_mulhi_epu16(a, b); }

    VEX_AVX2 static V pick_negative(V m, V x, V y) {
        return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(y), _mm256_castsi256_ps(x),
                                                    _mm256_castsi256_ps(m)));
    }

    // The pieces as word pairs (x, x) by a byte shuffle, the low words negated by vpsignw with
    // words (-1, 1).
    VEX_AVX2 static void weights(V fraction, V& w0, V& w1, V& wa) {
        const V f = _mm256_srli_epi32(fraction, 1), signs = _mm256_set1_epi32(0x0001FFFF);
        w0 = _mm256_sign_epi16(_mm256_shuffle_epi8(f, load(PICK_B0.b)), signs);
        w1 = _mm256_add_epi16(_mm256_sign_epi16(_mm256_shuffle_epi8(f, load(PICK_B1.b)), signs),
                              _mm256_set1_epi32(256));
        wa = _mm256_xor_si256(_mm256_shuffle_epi8(f, load(PICK_A.b)), _mm256_set1_epi32(32767));
    }
    VEX_AVX2 static V split(V x) { return _mm256_blend_epi16(x, _mm256_srli_epi16(x, 9), 0x55); }
    VEX_AVX2 static Mask first_lanes(int32_t n) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    VEX_AVX2 static V load_masked(const int32_t* p, Mask m) { return _mm256_maskload_epi32(p, m); }
    VEX_AVX2 static void store_masked(int32_t* p, Mask m, V x) { _mm256_maskstore_epi32(p, m, x); }

    // The pack works per 128-bit lane: words of a 0-3, b 0-3, a 4-7, b 4-7, put back in order.
    VEX_AVX2 static V pack_words(V a, V b) {
        return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    }
    // The words packed keep their signs, and are 0 only where the lanes are.
    VEX_AVX2 static V copy_signs(V v, V a, V b) { return _mm256_sign_epi16(v, pack_words(a, b)); }
};

// The AVX-512 kernel's 256-bit rounds: AVX2's steps, the products added by VNNI, and the word
// permute and masks of AVX-512 VL (mixer_span_avx512.cpp takes the frame pairs with them).
struct Avx512Lanes256 : Avx2Lanes {
    using Bits = __mmask8;
    VEX_AVX512 static V madd_add(V acc, V a, V b) { return _mm256_dpwssd_epi32(acc, a, b); }
    VEX_AVX512 static Bits below_u32(V a, V b) { return _mm256_cmplt_epu32_mask(a, b); }
    VEX_AVX512 static V add32_where(V a, Bits m, V b) { return _mm256_mask_add_epi32(a, m, a, b); }
    // Word i of the result: word index[i] of low:high (0..31).
    VEX_AVX512 static V permute_words(V low, V index, V high) {
        return _mm256_permutex2var_epi16(low, index, high);
    }
};

struct Avx512Lanes {
    using V = __m512i;
    using Mask = __mmask16;
    using Bits = __mmask16;
    static constexpr uint32_t WORDS = 16;

    // Through memory: sixteen inserts take longer.
    template <typename... X> VEX_AVX512 static V set(X... x) {
        static_assert(sizeof...(X) == WORDS);
        alignas(64) const int32_t lanes[WORDS] = {x...};
        return _mm512_load_si512(lanes);
    }
    VEX_AVX512 static V set1(int32_t x) { return _mm512_set1_epi32(x); }
    VEX_AVX512 static V set1_16(int16_t x) { return _mm512_set1_epi16(x); }
    VEX_AVX512 static V load(const void* p) { return _mm512_load_si512(p); }
    VEX_AVX512 static V loadu(const void* p) { return _mm512_loadu_si512(p); }
    VEX_AVX512 static void storeu(void* p, V x) { _mm512_storeu_si512(p, x); }
    VEX_AVX512 static V add32(V a, V b) { return _mm512_add_epi32(a, b); }
    VEX_AVX512 static V add16(V a, V b) { return _mm512_add_epi16(a, b); }
    VEX_AVX512 static V and_(V a, V b) { return _mm512_and_si512(a, b); }
    VEX_AVX512 static V or_(V a, V b) { return _mm512_or_si512(a, b); }
    VEX_AVX512 static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
    VEX_AVX512 static V abs32(V a) { return _mm512_abs_epi32(a); }
    VEX_AVX512 static V srai32(V a, int n) { return _mm512_srai_epi32(a, n); }
    VEX_AVX512 static V srli32(V a, int n) { return _mm512_srli_epi32(a, n); }
    VEX_AVX512 static V slli32(V a, int n) { return _mm512_slli_epi32(a, n); }
    VEX_AVX512 static V srli16(V a, int n) { return _mm512_srli_epi16(a, n); }
    VEX_AVX512 static V slli16(V a, int n) { return _mm512_slli_epi16(a, n); }
    VEX_AVX512 static V unpacklo32(V a, V b) { return _mm512_unpacklo_epi32(a, b); }
    VEX_AVX512 static V unpackhi32(V a, V b) { return _mm512_unpackhi_epi32(a, b); }
    VEX_AVX512 static V madd16(V a, V b) { return _mm512_madd_epi16(a, b); }
    VEX_AVX512 static V madd_add(V acc, V a, V b) { return _mm512_dpwssd_epi32(acc, a, b); }
    VEX_AVX512 static V mullo32(V a, V b) { return _mm512_mullo_epi32(a, b); }
    VEX_AVX512 static V mulhi_u16(V a, V b) { return _mm512_mulhi_epu16(a, b); }

    VEX_AVX512 static V pick_negative(V m, V x, V y) {
        return _mm512_mask_blend_epi32(_mm512_movepi32_mask(m), y, x);
    }

    // As AVX2's, with no 512-bit vpsignw: the low words negated under a mask.
    VEX_AVX512 static void weights(V fraction, V& w0, V& w1, V& wa) {
        const V f = _mm512_srli_epi32(fraction, 1);
        const V b0 = _mm512_shuffle_epi8(f, load(PICK_B0.b));
        const V b1 = _mm512_shuffle_epi8(f, load(PICK_B1.b));
        w0 = _mm512_mask_sub_epi16(b0, 0x55555555, _mm512_setzero_si512(), b0);
        w1 = _mm512_add_epi16(_mm512_mask_sub_epi16(b1, 0x55555555, _mm512_setzero_si512(), b1),
                              _mm512_set1_epi32(256));
        wa = _mm512_xor_si512(_mm512_shuffle_epi8(f, load(PICK_A.b)), _mm512_set1_epi32(32767));
    }
    VEX_AVX512 static V split(V x) { return _mm512_mask_srli_epi16(x, 0x55555555, x, 9); }
    VEX_AVX512 static Mask first_lanes(int32_t n) {
        return n <= 0 ? 0 : n >= 16 ? 0xFFFF : static_cast<Mask>((1u << n) - 1);
    }
    VEX_AVX512 static V load_masked(const int32_t* p, Mask m) {
        return _mm512_maskz_loadu_epi32(m, p);
    }
    VEX_AVX512 static void store_masked(int32_t* p, Mask m, V x) {
        _mm512_mask_storeu_epi32(p, m, x);
    }
    VEX_AVX512 static Bits below_u32(V a, V b) { return _mm512_cmplt_epu32_mask(a, b); }
    VEX_AVX512 static V add32_where(V a, Bits m, V b) { return _mm512_mask_add_epi32(a, m, a, b); }
    // Word i of the result: word index[i] of low:high (0..63).
    VEX_AVX512 static V permute_words(V low, V index, V high) {
        return _mm512_permutex2var_epi16(low, index, high);
    }

    // The pack works per 128-bit lane: 64-bit pieces 0 2 4 6 are a's, 1 3 5 7 b's.
    VEX_AVX512 static V pack_words(V a, V b) {
        return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                        _mm512_packs_epi32(a, b));
    }
    VEX_AVX512 static V copy_signs(V v, V a, V b) {
        const __mmask32 negative = _mm512_movepi16_mask(pack_words(a, b));
        return _mm512_mask_sub_epi16(v, negative, _mm512_setzero_si512(), v);
    }
};

#endif

} // namespace vex
