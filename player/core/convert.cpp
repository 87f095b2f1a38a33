// The conversion of mix words to 16-bit output samples: |s| / 16320 rounded half up in
// magnitude, clamped, scaled by the master volume; scalar everywhere, SSE2 and AVX2 where the
// machine has them, all giving the same bits.
#include "player/core/convert.h"
#include "player/core/constants.h"
#include "player/engine/mixer_span.h"
#include "player/engine/simd.h"

namespace vex {

namespace {

// The magnitude of one output sample; the sign is the mix word's.
inline uint32_t output_magnitude(int32_t s, uint32_t master_volume) {
    const uint32_t m = s < 0 ? 0u - static_cast<uint32_t>(s) : static_cast<uint32_t>(s);
    uint32_t q = m / OUT_MIX_DIVISOR;
    if (m % OUT_MIX_DIVISOR >= OUT_MIX_DIVISOR / 2) q += 1; // halves round up in magnitude
    if (q >= 32768) q = 32767;
    return (q * master_volume) >> 15; // q x 32768 < 2^30
}

inline int16_t with_sign(int32_t s, uint32_t magnitude) {
    const int32_t v = static_cast<int32_t>(magnitude);
    return static_cast<int16_t>(s < 0 ? -v : v);
}

#if defined(VEX_SIMD_SSE2)
static_assert(OUT_MIX_DIVISOR == 16320, "quotients() divides by 16320");

// Eight words a round, the same values as output_magnitude (quotients() has the rounding); the
// saturating pack to 16 bits is the clamp, and the volume is (2q x volume) >> 16 in 16 bits.
void convert_words_sse2(const int32_t* mix, int16_t* out, uint32_t words, uint32_t master_volume,
                        uint32_t& left_sum, uint32_t& right_sum) {
    const __m128i volume = _mm_set1_epi16(static_cast<int16_t>(master_volume)); // 1..32768
    const __m128i left_ones = _mm_set1_epi32(1), right_ones = _mm_set1_epi32(1 << 16);
    __m128i left = _mm_setzero_si128(), right = _mm_setzero_si128();
    for (uint32_t i = 0; i < words; i += 8) {
        const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i));
        const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i + 4));
        const __m128i q = _mm_packs_epi32(quotients(s0), quotients(s1)); // clamped to 32767
        const __m128i v = _mm_mulhi_epu16(_mm_slli_epi16(q, 1), volume);
        const __m128i sign = _mm_packs_epi32(_mm_srai_epi32(s0, 31), _mm_srai_epi32(s1, 31));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_sub_epi16(_mm_xor_si128(v, sign), sign));
        left = _mm_add_epi32(left, _mm_madd_epi16(v, left_ones));
        right = _mm_add_epi32(right, _mm_madd_epi16(v, right_ones));
    }
    alignas(16) uint32_t l[4], r[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), left);
    _mm_store_si128(reinterpret_cast<__m128i*>(r), right);
    left_sum += l[0] + l[1] + l[2] + l[3];
    right_sum += r[0] + r[1] + r[2] + r[3];
}
#endif

void convert_words_scalar(const int32_t* mix, int16_t* out, uint32_t words, uint32_t master_volume,
                          uint32_t& left_sum, uint32_t& right_sum) {
    for (uint32_t i = 0; i < words; i += 2) {
        const uint32_t left = output_magnitude(mix[i], master_volume);
        const uint32_t right = output_magnitude(mix[i + 1], master_volume);
        out[i] = with_sign(mix[i], left);
        out[i + 1] = with_sign(mix[i + 1], right);
        left_sum += left;
        right_sum += right;
    }
}

// By MixKernel: the mixer's choice of vector width holds here too, so tests can pin both at once.
using ConvertWords = void (*)(const int32_t*, int16_t*, uint32_t, uint32_t, uint32_t&, uint32_t&);
#if defined(VEX_SIMD_AVX2)
constexpr ConvertWords CONVERT_WORDS[] = {convert_words_scalar, convert_words_sse2,
                                          out_convert_words_avx2, out_convert_words_avx512};
#elif defined(VEX_SIMD_SSE2)
constexpr ConvertWords CONVERT_WORDS[] = {convert_words_scalar, convert_words_sse2,
                                          convert_words_sse2, convert_words_sse2};
#else
constexpr ConvertWords CONVERT_WORDS[] = {convert_words_scalar, convert_words_scalar,
                                          convert_words_scalar, convert_words_scalar};
#endif

} // namespace

int16_t out_convert_sample(int32_t s, uint32_t master_volume) {
    return with_sign(s, output_magnitude(s, master_volume));
}

void out_convert_words(const int32_t* mix, int16_t* out, uint32_t words, uint32_t master_volume,
                       uint32_t& left_sum, uint32_t& right_sum) {
    CONVERT_WORDS[static_cast<uint8_t>(mix_span_kernel())](mix, out, words, master_volume, left_sum,
                                                           right_sum);
}

} // namespace vex
