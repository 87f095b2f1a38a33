// The whole program on the headless kit: set-up, pacing across frames, the end of the loop.
#include "intro/intro.h"
#include "kit/headless.h"

#include <gtest/gtest.h>
#include <vector>

namespace vex {
namespace {

struct LoopCase {
    const char* what;
    std::vector<float> readings; // reading 0 is set-up's; each frame then reads once or twice
    int close_after;             // the frame whose present raises the close flag
    std::vector<int> sleeps;
};

const LoopCase LOOP_CASES[] = {
    {"short frames sleep the whole budget", {0, 0.01f, 0.01f, 0.01f, 0.01f}, 1, {16, 16}},
    {"a reading of 1.5 s after a short one sleeps 15 ms",
     {0, 0.01f, 0.01f, 1.5f, 0.01f},
     1,
     {16, 15}},
    // The whole seconds come from the previous frame's last reading, here 1.2 s.
    {"a reading of 1.5 s after one of 1.2 s sleeps 16 ms",
     {0, 0.01f, 1.2f, 1.5f, 0.01f},
     1,
     {16, 16}},
    {"a reading of 15.9 s sleeps 1 ms", {0, 15.9f, 0.01f}, 0, {1}},
    // No sleep, so no second reading: frame 1's first reading is number 2.
    {"a reading 16 s or more past the whole seconds does not sleep", {0, 16, 40}, 1, {}},
    // The whole seconds (16) exceed the next short reading: k is negative and the sleep longer.
    {"a short frame after one of 16 s sleeps 16 - trunc(0.01 - 16) ms", {0, 16, 0.01f}, 1, {31}},
};

TEST(IntroLoop, PacesEachFrameFromItsReadings) {
    for (const LoopCase& c : LOOP_CASES) {
        kit_headless_reset();
        intro_state = IntroState{};
        std::vector<float> readings = c.readings;
        kit_headless_set_timer(
            [readings](int n) { return n < int(readings.size()) ? readings[size_t(n)] : 0.01f; });
        kit_headless_close_after(c.close_after);
        EXPECT_EQ(intro_main(), 0) << c.what;
        EXPECT_EQ(kit_headless_frames(), c.close_after + 1) << c.what;
        EXPECT_EQ(kit_headless_sleeps(), c.sleeps) << c.what;
    }
}

TEST(IntroLoop, EndsAfterTheFrameThatSawTheCloseRequestAndFreesTheWindow) {
    kit_headless_reset();
    intro_state = IntroState{};
    kit_headless_close_after(4);
    int presented = 0;
    kit_headless_on_present([&](const Bitmap& screen, int) {
        ++presented;
        EXPECT_EQ(screen.w, 320);
        EXPECT_EQ(screen.h, 240);
    });
    EXPECT_EQ(intro_main(), 0);
    EXPECT_EQ(presented, 5);
    EXPECT_EQ(intro_state.screen, nullptr);
    EXPECT_EQ(intro_state.ship_sprite, nullptr);
}

TEST(IntroLoop, CloseRequestBeforeTheFirstFrameDrawsNothing) {
    kit_headless_reset();
    intro_state = IntroState{};
    kit_headless_close_after(-1);
    kit_headless_close();
    EXPECT_EQ(intro_main(), 0);
    EXPECT_EQ(kit_headless_frames(), 0);
}

TEST(IntroLoop, SetUpScattersSparklesOverTheScreen) {
    kit_headless_reset();
    intro_state = IntroState{};
    kit_headless_close();
    intro_main();
    int distinct_rows = 0;
    for (int i = 0; i < SPARKLE_COUNT; ++i) {
        EXPECT_GE(intro_state.sparkle_x[i], 0);
        EXPECT_LT(intro_state.sparkle_x[i], 320);
        EXPECT_GE(intro_state.sparkle_y[i], 0);
        EXPECT_LT(intro_state.sparkle_y[i], 240);
        distinct_rows += i > 0 && intro_state.sparkle_y[i] != intro_state.sparkle_y[i - 1];
    }
    EXPECT_GT(distinct_rows, 50);
    EXPECT_EQ(intro_state.scroll_x, 320);
}

} // namespace
} // namespace vex
