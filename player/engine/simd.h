// The steps the SSE2 and the AVX2 kernels share (mixer_span*.cpp, render*.cpp), at both widths.
// The AVX2 ones are compiled for that target alone, in any file: their callers check the CPU.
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

#if defined(__SSE2__)

// (-piece, piece) per 32-bit lane: one pmaddwd with a frame pair gives (s1 - s0) x piece.
inline __m128i pair_weights(__m128i piece) {
    return _mm_sub_epi16(_mm_slli_epi32(piece, 16), piece);
}

inline __m128i add_saturated(__m128i a, __m128i c) {
    const __m128i sum = _mm_add_epi32(a, c);
    const __m128i overflow =
        _mm_srai_epi32(_mm_and_si128(_mm_xor_si128(a, sum), _mm_xor_si128(c, sum)), 31);
    const __m128i limit = _mm_xor_si128(_mm_srai_epi32(a, 31), _mm_set1_epi32(INT32_MAX));
    return _mm_or_si128(_mm_andnot_si128(overflow, sum), _mm_and_si128(overflow, limit));
}

// round(|s| / 16320), halves up, per lane, as the block conversion's scalar quotient, for the
// mix divisor 16320 = 64 x 255: t = (m + 8160) >> 6 and floor(t / 255) = floor((m + 8160) /
// 16320). That quotient in integers: with u = t + 1 = (m + 8160 + 64) >> 6 and a = u + (u >> 8),
// (a + (a >> 16)) >> 8 equals floor(t / 255) up to t = 255 x 32767 + 254, where the clamp
// starts, and stays at 32767 or more above, up to t's largest, 2^25 + 127, which the caller's
// saturating pack clamps.
inline __m128i quotients(__m128i s) {
    const __m128i sign = _mm_srai_epi32(s, 31);
    const __m128i m = _mm_sub_epi32(_mm_xor_si128(s, sign), sign); // |s|; 2^31 stays unsigned
    const __m128i u = _mm_srli_epi32(_mm_add_epi32(m, _mm_set1_epi32(16320 / 2 + 64)), 6);
    const __m128i a = _mm_add_epi32(u, _mm_srli_epi32(u, 8));
    return _mm_srli_epi32(_mm_add_epi32(a, _mm_srli_epi32(a, 16)), 8);
}

#endif

#if defined(__x86_64__)

VEX_AVX2 inline __m256i pair_weights(__m256i piece) {
    return _mm256_sub_epi16(_mm256_slli_epi32(piece, 16), piece);
}

VEX_AVX2 inline __m256i add_saturated(__m256i a, __m256i c) {
    const __m256i sum = _mm256_add_epi32(a, c);
    const __m256i overflow =
        _mm256_srai_epi32(_mm256_and_si256(_mm256_xor_si256(a, sum), _mm256_xor_si256(c, sum)), 31);
    const __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
    return _mm256_blendv_epi8(sum, limit, overflow);
}

VEX_AVX2 inline __m256i quotients(__m256i s) {
    const __m256i m = _mm256_abs_epi32(s); // 2^31 stays unsigned
    const __m256i u = _mm256_srli_epi32(_mm256_add_epi32(m, _mm256_set1_epi32(16320 / 2 + 64)), 6);
    const __m256i a = _mm256_add_epi32(u, _mm256_srli_epi32(u, 8));
    return _mm256_srli_epi32(_mm256_add_epi32(a, _mm256_srli_epi32(a, 16)), 8);
}

__attribute__((target("avx2,avx512f,avx512bw"))) inline __m512i quotients(__m512i s) {
    const __m512i m = _mm512_abs_epi32(s); // 2^31 stays unsigned
    const __m512i u = _mm512_srli_epi32(_mm512_add_epi32(m, _mm512_set1_epi32(16320 / 2 + 64)), 6);
    const __m512i a = _mm512_add_epi32(u, _mm512_srli_epi32(u, 8));
    return _mm512_srli_epi32(_mm512_add_epi32(a, _mm512_srli_epi32(a, 16)), 8);
}

#endif

} // namespace vex
