// The effects that move the song position or stretch the row, in one row tick of several
// channels (the sequencer's own row processing, channel by channel).
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/channel_rig.h"

namespace vex {
namespace {

using test::ChannelRig;

struct Command {
    uint8_t effect, param;
};

// One row tick with a command per channel, in channel order.
void row_tick(ChannelRig& rig, const std::vector<Command>& commands) {
    std::vector<Cell> cells;
    for (const Command& c : commands) cells.push_back({0, 0, 0, c.effect, c.param});
    rig.row(cells);
}

TEST(FxPosition, JumpsAndBreaks) {
    struct Case {
        const char* name;
        int32_t order;
        std::vector<Command> commands;
        int32_t next_order, next_row;
    } cases[] = {
        {"B05", 2, {{FX_POSITION_JUMP, 0x05}}, 5, 0},
        {"B to the song length goes to order 0", 2, {{FX_POSITION_JUMP, 0x08}}, 0, 0},
        {"B past the song length goes to order 0", 2, {{FX_POSITION_JUMP, 0xFF}}, 0, 0},
        {"D16", 2, {{FX_PATTERN_BREAK, 0x16}}, 3, 16},
        {"D reads each nibble as a digit", 2, {{FX_PATTERN_BREAK, 0x1F}}, 3, 25},
        {"D on the last order goes to order 0", 7, {{FX_PATTERN_BREAK, 0x00}}, 0, 0},
        {"B then D keeps B's order",
         2,
         {{FX_POSITION_JUMP, 0x05}, {FX_PATTERN_BREAK, 0x16}},
         5,
         16},
        {"D then B takes B's order and row",
         2,
         {{FX_PATTERN_BREAK, 0x16}, {FX_POSITION_JUMP, 0x05}},
         5,
         0},
    };
    for (const auto& c : cases) {
        ChannelRig rig(6, static_cast<uint32_t>(c.commands.size()));
        rig.song.order = c.order;
        row_tick(rig, c.commands);
        EXPECT_EQ(rig.song.next_order, c.next_order) << c.name;
        EXPECT_EQ(rig.song.next_row, c.next_row) << c.name;
    }
}

// E60 on row 4, E63 on row 7: three jumps back, then the song goes on; a second pass loops again.
TEST(FxPatternLoop, LoopsYTimesThenGoesOn) {
    ChannelRig rig;
    rig.song.row = 4;
    row_tick(rig, {{FX_EXTENDED, 0x60}});
    EXPECT_EQ(rig.song.next_row, -1);
    std::vector<int32_t> targets;
    for (int pass = 0; pass < 8; ++pass) {
        rig.song.row = 7;
        rig.song.next_row = -1;
        row_tick(rig, {{FX_EXTENDED, 0x63}});
        targets.push_back(rig.song.next_row);
    }
    EXPECT_EQ(targets, (std::vector<int32_t>{4, 4, 4, -1, 4, 4, 4, -1}));
    EXPECT_EQ(rig.song.next_order, -1);
}

TEST(FxPatternDelay, UsesTheSpeedWhenRead) {
    struct Case {
        const char* name;
        std::vector<Command> commands;
        int32_t delay, speed;
    } cases[] = {
        {"EE2", {{FX_EXTENDED, 0xE2}}, 12, 6},
        {"EE0 in a later channel cancels", {{FX_EXTENDED, 0xE2}, {FX_EXTENDED, 0xE0}}, 0, 6},
        {"a later F does not change the delay",
         {{FX_EXTENDED, 0xE2}, {FX_SPEED_TEMPO, 0x03}},
         12,
         3},
        {"an earlier F does", {{FX_SPEED_TEMPO, 0x03}, {FX_EXTENDED, 0xE2}}, 6, 3},
    };
    for (const auto& c : cases) {
        ChannelRig rig(6, static_cast<uint32_t>(c.commands.size()));
        row_tick(rig, c.commands);
        EXPECT_EQ(rig.song.pattern_delay, c.delay) << c.name;
        EXPECT_EQ(rig.song.speed, c.speed) << c.name;
    }
}

} // namespace
} // namespace vex
