// The block conversion sixteen words a round with AVX2: the SSE2 steps of convert.cpp, twice as
// wide. 64-bit x86 only, like the mixer's AVX2 kernel.
#include "player/core/constants.h"
#include "player/core/convert.h"
#include "player/engine/simd.h"

#if defined(__x86_64__)

namespace vex {

VEX_AVX2 void out_convert_words_avx2(const int32_t* mix, int16_t* out, uint32_t words,
                                     uint32_t master_volume, uint32_t& left_sum,
                                     uint32_t& right_sum) {
    const __m256i volume = _mm256_set1_epi16(static_cast<int16_t>(master_volume));
    const __m256i left_ones = _mm256_set1_epi32(1), right_ones = _mm256_set1_epi32(1 << 16);
    __m256i left = _mm256_setzero_si256(), right = _mm256_setzero_si256();
    for (uint32_t i = 0; i < words; i += 16) {
        const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + i));
        const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + i + 8));
        // The packs work per 128-bit lane: words 0-3 8-11 4-7 12-15, put back in order.
        const __m256i q = _mm256_permute4x64_epi64(_mm256_packs_epi32(quotients(s0), quotients(s1)),
                                                   _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i v = _mm256_mulhi_epu16(_mm256_slli_epi16(q, 1), volume);
        // The words packed keep their signs (and are 0 only where v is): v takes them.
        const __m256i signs =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(s0, s1), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_sign_epi16(v, signs));
        left = _mm256_add_epi32(left, _mm256_madd_epi16(v, left_ones));
        right = _mm256_add_epi32(right, _mm256_madd_epi16(v, right_ones));
    }
    alignas(32) uint32_t l[8], r[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), left);
    _mm256_store_si256(reinterpret_cast<__m256i*>(r), right);
    for (int k = 0; k < 8; ++k) {
        left_sum += l[k];
        right_sum += r[k];
    }
}

// Thirty-two words a round with AVX-512 (F, BW, and VNNI, which the mixer's AVX-512 kernel that
// selects this one needs too): the same steps at 512 bits, the sign taken by a masked negation
// (there is no 512-bit vpsignw), each side's sum grown by one dot product.
__attribute__((target("avx2,avx512f,avx512bw,avx512vnni"))) void
out_convert_words_avx512(const int32_t* mix, int16_t* out, uint32_t words, uint32_t master_volume,
                         uint32_t& left_sum, uint32_t& right_sum) {
    const __m512i volume = _mm512_set1_epi16(static_cast<int16_t>(master_volume));
    const __m512i left_ones = _mm512_set1_epi32(1), right_ones = _mm512_set1_epi32(1 << 16);
    // The packs work per 128-bit lane: 64-bit pieces 0 2 4 6 are s0's, 1 3 5 7 s1's.
    const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    __m512i left = _mm512_setzero_si512(), right = _mm512_setzero_si512();
    uint32_t i = 0;
    for (; i + 32 <= words; i += 32) {
        const __m512i s0 = _mm512_loadu_si512(mix + i), s1 = _mm512_loadu_si512(mix + i + 16);
        const __m512i q =
            _mm512_permutexvar_epi64(order, _mm512_packs_epi32(quotients(s0), quotients(s1)));
        const __m512i v = _mm512_mulhi_epu16(_mm512_slli_epi16(q, 1), volume);
        const __mmask32 negative =
            _mm512_movepi16_mask(_mm512_permutexvar_epi64(order, _mm512_packs_epi32(s0, s1)));
        _mm512_storeu_si512(out + i, _mm512_mask_sub_epi16(v, negative, _mm512_setzero_si512(), v));
        left = _mm512_dpwssd_epi32(left, v, left_ones);
        right = _mm512_dpwssd_epi32(right, v, right_ones);
    }
    left_sum += static_cast<uint32_t>(_mm512_reduce_add_epi32(left));
    right_sum += static_cast<uint32_t>(_mm512_reduce_add_epi32(right));
    if (i < words)
        out_convert_words_avx2(mix + i, out + i, words - i, master_volume, left_sum, right_sum);
}

} // namespace vex

#endif
