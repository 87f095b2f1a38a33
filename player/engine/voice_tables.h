// Auto-vibrato waveform: the first quarter of a sine of amplitude 64,
// entry i = round(64 x sin(i x pi / 128)) for i = 0..64.
#pragma once

#include <cstdint>

namespace vex {

inline constexpr uint8_t AUTOVIB_SINE[65] = {
    0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 16, 17, 19, 20, 22, 23, 24, 26, 27, 29, 30, 32,
    33, 34, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    56, 57, 58, 59, 59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64, 64};

} // namespace vex
