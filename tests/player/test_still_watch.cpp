// A device that only tells its position (waveOut) is lost when the position stands still while
// it plays: for the ring's length and a margin, counted only over time someone was looking.
#include "player/device/still_watch.h"
#include "player/playback/state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vex::DevStillWatch;

constexpr int64_t MS = 1000000;
const int64_t LIMIT_MS = vex::dev_still_limit_ns(vex::OUT_RING_BYTES) / MS; // 1341

struct Stretch {
    int64_t ms;       // how long
    int64_t every_ms; // a look this often
    bool moving;      // the position moves between looks
};

struct StillCase {
    const char* name;
    std::vector<Stretch> stretches;
    int64_t lost_from_ms, lost_by_ms; // the first look that tells it lies in there; -1: never
};

class StillWatch : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillWatch, TellsAStillPositionAfterTheRingAndTheMargin) {
    const StillCase& c = GetParam();
    DevStillWatch watch;
    watch.start(vex::OUT_RING_BYTES);
    uint32_t position = 0xFFFF0000u; // wraps while moving
    int64_t now_ms = 1000, lost_at = -1;
    for (const Stretch& s : c.stretches)
        for (int64_t t = 0; t < s.ms; t += s.every_ms) {
            now_ms += s.every_ms;
            if (s.moving) position += static_cast<uint32_t>(s.every_ms * 192);
            if (watch.look(position, now_ms * MS) && lost_at < 0) lost_at = now_ms - 1000;
        }
    if (c.lost_from_ms < 0) {
        EXPECT_EQ(lost_at, -1);
    } else {
        EXPECT_GE(lost_at, c.lost_from_ms);
        EXPECT_LE(lost_at, c.lost_by_ms);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, StillWatch,
    ::testing::Values(
        StillCase{"Playing", {{20000, 5, true}}, -1, -1},
        StillCase{"StillFromTheStart", {{3000, 5, false}}, LIMIT_MS, LIMIT_MS + 10},
        StillCase{"StopsAfterPlaying",
                  {{2000, 5, true}, {3000, 5, false}},
                  2000 + LIMIT_MS,
                  2000 + LIMIT_MS + 10},
        // Each still stretch a little shorter than the limit: a device late now and then.
        StillCase{"StillNowAndThen",
                  {{1300, 5, false}, {5, 5, true}, {1300, 5, false}, {5, 5, true}},
                  -1,
                  -1},
        // The process stopped for 10 s (Ctrl-Z): one look at the old position, then it moves.
        StillCase{
            "ProcessStopped", {{1000, 5, true}, {10000, 10000, false}, {1000, 5, true}}, -1, -1},
        // Looks 0.5 s apart count 0.1 s each: told later, never sooner.
        StillCase{"SeldomLooked", {{20000, 500, false}}, 7500, 7500}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
