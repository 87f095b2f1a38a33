// The block conversion thirty-two words a round with AVX-512 (convert_rounds.h; F, BW, DQ, VL and
// VNNI, which the mixer's AVX-512 kernel that selects this one needs too), the last sixteen words
// of an odd count of rounds with AVX2.
#include "player/core/convert.h"
#include "player/engine/simd.h"
#if defined(__x86_64__)
#define VEX_KERNEL_TARGET VEX_AVX512
#include "player/core/convert_rounds.h"

namespace vex {

void out_convert_words_avx512(const int32_t* mix, int16_t* out, uint32_t words,
                              uint32_t master_volume, uint32_t& left_sum, uint32_t& right_sum) {
    const uint32_t done =
        convert_rounds<Avx512Lanes>(mix, out, words, master_volume, left_sum, right_sum);
    if (done < words)
        out_convert_words_avx2(mix + done, out + done, words - done, master_volume, left_sum,
                               right_sum);
}

} // namespace vex

#endif
