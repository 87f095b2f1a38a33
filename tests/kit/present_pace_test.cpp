// The intro's frame on a simulated display: sleep the 16 ms budget, present, and with vsync
// the present waits for the next refresh. PresentPace is what the backends put between the two.
#include "kit/present_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vex {
namespace {

constexpr int BUDGET_MS = 16;
constexpr double WORK_MS = 0.4;      // drawing the frame
constexpr double OVERSLEEP_MS = 0.3; // a sleep ends a little late

// The mean time a frame takes over 10 s of frames at a refresh rate in Hz (0: the present does
// not wait). The sleep is in whole ms, rounded up, as the backends sleep.
double frame_period(double hz, bool paced) {
    PresentPace pace;
    double now = 0;
    int frames = 0;
    while (now < 10000) {
        now += WORK_MS;
        const double sleep = std::ceil(paced ? pace.sleep_left(BUDGET_MS) : BUDGET_MS);
        if (sleep > 0) now += sleep + OVERSLEEP_MS;
        if (hz > 0) {
            const double period = 1000 / hz, before = now;
            now = std::ceil(now / period) * period; // the next refresh
            pace.presented(now - before);
        }
        frames++;
    }
    return now / frames;
}

// A frame takes the budget at least, whatever the display; where the present waits, at most the
// longer of the frame without a wait and one refresh, and 1 ms more for the sleep's rounding up.
TEST(PresentPace, TheSceneKeepsItsPaceWhateverTheDisplayRefreshes) {
    const double unsynced = frame_period(0, true);
    EXPECT_NEAR(unsynced, BUDGET_MS + WORK_MS + OVERSLEEP_MS, 0.01);
    for (const double hz : {50.0, 60.0, 75.0, 120.0, 144.0, 240.0}) {
        SCOPED_TRACE(hz);
        const double period = frame_period(hz, true);
        EXPECT_GE(period, BUDGET_MS); // a faster display does not speed the scene up
        EXPECT_LE(period, std::max(unsynced, 1000 / hz) + 1);
    }
}

TEST(PresentPace, WithoutItAVsyncedPresentHalvesThePaceAt60Hz) {
    // The fault the mend is for: the wait came on top of a whole budget's sleep, two refreshes.
    EXPECT_NEAR(frame_period(60, false), 2000 / 60.0, 0.01);
}

TEST(PresentPace, AWaitLongerThanTheBudgetLeavesNoSleepAndIsNotCarriedOver) {
    PresentPace pace;
    pace.presented(10);
    pace.presented(9);
    EXPECT_EQ(pace.sleep_left(BUDGET_MS), 0);
    EXPECT_EQ(pace.sleep_left(BUDGET_MS), BUDGET_MS);
}

} // namespace
} // namespace vex
