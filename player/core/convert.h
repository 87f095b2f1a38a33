// The conversion of mix words to 16-bit output samples that every player uses (convert.cpp,
// convert_avx2.cpp).
#pragma once

#include <cstdint>

namespace vex {

// One mix word to a 16-bit output sample: |s| / 16320 rounded half up in magnitude, clamped to
// 32767, scaled by the master volume (32768 = unity), sign restored.
int16_t out_convert_sample(int32_t s, uint32_t master_volume);

// out_convert_sample for words (a multiple of 16) words, the widest way the machine has; the
// magnitudes of even (left) and odd (right) words are added to left_sum and right_sum.
void out_convert_words(const int32_t* mix, int16_t* out, uint32_t words, uint32_t master_volume,
                       uint32_t& left_sum, uint32_t& right_sum);

#if defined(__x86_64__)
// The same as out_convert_words for words (a multiple of 16) words, with AVX2 (convert_avx2.cpp;
// only where the CPU has it); the magnitudes of even and odd words are added to left_sum and
// right_sum.
void out_convert_words_avx2(const int32_t* mix, int16_t* out, uint32_t words,
                            uint32_t master_volume, uint32_t& left_sum, uint32_t& right_sum);
// The same with AVX-512 (only where the mixer's AVX-512 kernel runs).
void out_convert_words_avx512(const int32_t* mix, int16_t* out, uint32_t words,
                              uint32_t master_volume, uint32_t& left_sum, uint32_t& right_sum);
#endif

} // namespace vex
