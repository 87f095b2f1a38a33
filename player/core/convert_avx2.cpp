// The block conversion sixteen words a round with AVX2 (convert_rounds.h). 64-bit x86 only, like
// the mixer's AVX2 kernel.
#include "player/core/convert.h"
#include "player/engine/simd.h"
#if defined(__x86_64__)
#define VEX_KERNEL_TARGET VEX_AVX2
#include "player/core/convert_rounds.h"

namespace vex {

void out_convert_words_avx2(const int32_t* mix, int16_t* out, uint32_t words,
                            uint32_t master_volume, uint32_t& left_sum, uint32_t& right_sum) {
    convert_rounds<Avx2Lanes>(mix, out, words, master_volume, left_sum, right_sum);
}

} // namespace vex

#endif
