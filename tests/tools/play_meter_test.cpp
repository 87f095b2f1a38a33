// xmtool play's level meters on the web page's scale, -60 to 0 dB of full scale: ordinary music,
// 10 to 30 dB under full scale, lights most of a meter (a linear one lit none of 12 cells for a
// song at -10 dB).
#include "tools/xmtool/play_display.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vex::xmtool {
namespace {

uint32_t at_db(double db) {
    return static_cast<uint32_t>(std::lround(32767 * std::pow(10.0, db / 20)));
}

TEST(PlayMeter, CellsFollowDecibels) {
    const struct {
        uint32_t level;
        int cells, lit;
    } cases[] = {
        {0, 12, 0},
        {at_db(-70), 12, 0},
        {at_db(-59), 12, 0},
        {at_db(-54.9), 12, 1},
        {at_db(-29.5), 12, 6},
        {at_db(-19.5), 12, 8},
        {at_db(-10.5), 12, 9},
        {at_db(-9.9), 12, 10},
        {at_db(-4.9), 12, 11},
        {32767, 12, 12},
        {at_db(-9.5), 6, 5},
        {at_db(-30), 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " in " + std::to_string(c.cells));
        EXPECT_EQ(level_meter_cells(c.level, c.cells), c.lit);
    }
}

} // namespace
} // namespace vex::xmtool
