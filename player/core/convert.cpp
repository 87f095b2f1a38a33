// The conversion of mix words to 16-bit output samples: |s| / 16320 rounded half up in
// magnitude, clamped, scaled by the master volume; scalar everywhere, SSE2, AVX2 and AVX-512 where
// the machine has them (convert_rounds.h), all giving the same bits.
#include "player/core/convert.h"
#include "player/core/constants.h"
#include "player/engine/mixer_span.h"
#include "player/engine/simd.h"
#if defined(VEX_SIMD_SSE2)
#define VEX_KERNEL_TARGET
#include "player/core/convert_rounds.h"
#endif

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
void convert_words_sse2(const int32_t* mix, int16_t* out, uint32_t words, uint32_t master_volume,
                        uint32_t& left_sum, uint32_t& right_sum) {
    convert_rounds<Sse2Lanes>(mix, out, words, master_volume, left_sum, right_sum);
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
