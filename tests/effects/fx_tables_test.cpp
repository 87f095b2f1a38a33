// The constant tables and the oscillator against the formulas they come from.
#include <gtest/gtest.h>

#include <cmath>

#include "player/engine/effects_internal.h"

namespace vex {
namespace {

// The table holds just the positive half of the wave: entry 16 is 127 * sin(pi / 2) = 127, and the
// later entries fall back toward zero.
TEST(FxTables, VibratoSineIsRoundedHalfSine) {
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(VIBRATO_SINE[i], std::lround(127 * std::sin(i * M_PI / 32))) << "entry " << i;
    }
}

// Shape 1 is not simply 127 - 4 * pos: that matches 123 at 1 and 3 at 31, but would give -1 at 32
// and -125 at 63.
TEST(FxTables, Waveforms) {
    struct Case {
        uint32_t shape, pos;
        int32_t w;
    } cases[] = {
        {0, 0, 0},     {0, 16, 127}, {0, 31, 12},  {0, 32, 0},    {0, 48, -127},
        {0, 63, -12},  {1, 0, 127},  {1, 1, 123},  {1, 31, 3},    {1, 32, -2},
        {1, 63, -127}, {2, 0, 127},  {2, 31, 127}, {2, 32, -127}, {3, 63, -127},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx_waveform(c.pos, c.shape), c.w) << "shape " << c.shape << " pos " << c.pos;
    }
}

// Codes 6, 7 and 14 round differently for negative volumes.
TEST(FxTables, RetrigVolumeOps) {
    // Results are raw, not held to a volume range: code 15 turns 40 into 80. At -7, code 7 rounds
    // -3.5 down to -4.
    struct Case {
        int code;
        int32_t at_40, at_minus_7;
    } cases[] = {
        {1, 39, -8},  {2, 38, -9}, {3, 36, -11}, {4, 32, -15},  {5, 24, -23},
        {6, 26, -4},  {7, 20, -4}, {8, 40, -7},  {9, 41, -6},   {10, 42, -5},
        {11, 44, -3}, {12, 48, 1}, {13, 56, 9},  {14, 60, -11}, {15, 80, -14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RETRIG_VOLUME_OPS[c.code](40), c.at_40) << "code " << c.code;
        EXPECT_EQ(RETRIG_VOLUME_OPS[c.code](-7), c.at_minus_7) << "code " << c.code;
    }
}

} // namespace
} // namespace vex
