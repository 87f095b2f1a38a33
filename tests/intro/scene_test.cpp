// The scene on the headless kit: what each frame draws at the clock values where it changes.
#include "intro/assets/assets.h"
#include "intro/intro.h"
#include "kit/headless.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace vex {
namespace {

constexpr int W = 320, H = 240;
constexpr KitColour BLACK = {0, 0, 0, 255};

bool is_black(KitColour c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}

struct Box {
    int x0 = W, y0 = H, x1 = -1, y1 = -1; // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
};

class Scene : public ::testing::Test {
  protected:
    void SetUp() override {
        kit_headless_reset();
        intro_state = IntroState{};
        intro_state.screen = kit_bitmap(W, H);
        intro_state.ship_sprite =
            kit_png_decode(asset_ship_png, asset_ship_png + asset_ship_png_bytes);
        // Sparkles far above the screen neither show nor get placed anew.
        for (int i = 0; i < SPARKLE_COUNT; ++i) intro_state.sparkle_y[i] = -1000;
    }
    void TearDown() override {
        kit_free(intro_state.ship_sprite);
        kit_free(intro_state.screen);
    }

    // One frame whose clock step lands exactly on clock: a reading of 0 adds exactly 0.125.
    void frame_at(float clock) {
        intro_state.clock = clock - 0.125f;
        kit_headless_set_timer([](int) { return 0.0f; });
        kit_clear(intro_state.screen, BLACK);
        intro_frame();
        ASSERT_EQ(intro_state.clock, clock);
    }

    const KitColour& px(int x, int y) const { return intro_state.screen->pix[y * W + x]; }

    std::set<std::pair<int, int>> ink() const {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (!is_black(px(x, y))) s.insert({x, y});
        return s;
    }

    Box ink_box(int y_from = 0, int y_to = H) const {
        Box b;
        for (int y = y_from; y < y_to; ++y)
            for (int x = 0; x < W; ++x)
                if (!is_black(px(x, y))) {
                    b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
                    b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
                }
        return b;
    }
};

TEST_F(Scene, CaptionWindowsIncludeBothBounds) {
    struct Case {
        float clock, start, end;
        bool drawn;
    };
    const Case cases[] = {
        {2, 2, 8, true},      {8, 2, 8, true},      {8, 8, 14, true},
        {1.99f, 2, 8, false}, {8.01f, 2, 8, false}, {7, 3, 7, true},
    };
    for (const Case& c : cases) {
        kit_clear(intro_state.screen, BLACK);
        intro_state.clock = c.clock;
        intro_caption(c.start, c.end, 10, 10, kit_colour_word(0x77662222), "MORVANTIS");
        EXPECT_EQ(!ink().empty(), c.drawn)
            << "clock " << c.clock << " window " << c.start << " to " << c.end;
    }
}

// At exactly 8 the outer layers of the first two captions are both on screen.
TEST_F(Scene, AtClockEightBothNeighbouringCaptionsDraw) {
    frame_at(7.875f); // "MORVANTIS" outer layer alone
    auto morvantis = ink();
    frame_at(8.125f); // "PRESENTS" outer layer alone
    auto presents = ink();
    frame_at(8);
    auto both = morvantis;
    both.insert(presents.begin(), presents.end());
    EXPECT_FALSE(morvantis.empty());
    EXPECT_FALSE(presents.empty());
    EXPECT_EQ(ink(), both);
}

TEST_F(Scene, CaptionsAreCentred) {
    for (float clock : {5.0f, 11.0f, 18.0f}) {
        frame_at(clock);
        const Box b = ink_box();
        ASSERT_FALSE(b.empty()) << "clock " << clock;
        const int left = b.x0, right = W - 1 - b.x1;
        EXPECT_LE(std::abs(left - right), 1)
            << "clock " << clock << ": margins " << left << " and " << right;
        EXPECT_EQ(b.y0, H / 2 - 10) << "clock " << clock;
    }
}

TEST_F(Scene, NothingBeforeTwoAndBetweenTheCaptionsAndTheField) {
    for (float clock : {0.125f, 1.875f, 22.125f, 25.875f}) {
        frame_at(clock);
        EXPECT_TRUE(ink().empty()) << "clock " << clock;
    }
}

// A sparkle at y = H is off the bitmap: it is not plotted, and on reaching H + 1 it is placed
// anew with the two rand() calls that follow the 300 colour calls.
TEST_F(Scene, SparkleLeavingTheBottomIsPlacedAnew) {
    struct Case {
        int y;
        bool placed_anew;
    };
    for (const Case c : {Case{H - 1, false}, Case{H, true}}) {
        kit_clear(intro_state.screen, BLACK);
        for (int i = 0; i < SPARKLE_COUNT; ++i) {
            intro_state.sparkle_x[i] = 3 * i;
            intro_state.sparkle_y[i] = c.y;
        }
        intro_state.clock = 26;
        std::srand(99);
        intro_sparkles(26, 100000);

        std::srand(99);
        for (int i = 0; i < 3 * SPARKLE_COUNT; ++i) std::rand();
        for (int i = 0; i < SPARKLE_COUNT; ++i) {
            if (c.placed_anew) {
                const int x = std::rand() % W;
                const int y = std::rand() % H;
                EXPECT_EQ(intro_state.sparkle_x[i], x) << "sparkle " << i;
                EXPECT_EQ(intro_state.sparkle_y[i], y) << "sparkle " << i;
            } else {
                EXPECT_EQ(intro_state.sparkle_x[i], 3 * i);
                EXPECT_EQ(intro_state.sparkle_y[i], H);
            }
        }
        // Plotted only when on the bitmap, and then on its bottom row.
        const Box b = ink_box();
        EXPECT_EQ(b.empty(), c.placed_anew) << "start y " << c.y;
        if (!b.empty()) {
            EXPECT_EQ(b.y0, H - 1);
        }
    }
}

TEST_F(Scene, SparklesOutsideTheirWindowNeitherDrawNorMoveNorUseRand) {
    for (int i = 0; i < SPARKLE_COUNT; ++i) intro_state.sparkle_x[i] = intro_state.sparkle_y[i] = 7;
    intro_state.clock = 25.99f;
    std::srand(5);
    const int first = std::rand();
    std::srand(5);
    intro_sparkles(26, 100000);
    EXPECT_EQ(std::rand(), first);
    EXPECT_TRUE(ink().empty());
    EXPECT_EQ(intro_state.sparkle_y[0], 7);
}

TEST_F(Scene, ShipMovesBeforeItIsShownAndIsDrawnWhereThePreviousFrameLeftIt) {
    for (int i = 0; i < 5; ++i) frame_at(0.125f);
    EXPECT_TRUE(ink().empty());
    // Five steps of 0.05 rad: 160 + 10 cos 0.25 = 169.69, 120 + 10 sin 0.25 = 122.47.
    EXPECT_EQ(intro_state.ship_x, 169);
    EXPECT_EQ(intro_state.ship_y, 122);

    intro_state.ship_x = 40, intro_state.ship_y = 50;
    frame_at(26);
    const Box b = ink_box();
    ASSERT_FALSE(b.empty());
    EXPECT_GE(b.x0, 40);
    EXPECT_LT(b.x1, 56);
    EXPECT_GE(b.y0, 50);
    EXPECT_LT(b.y1, 66);
    EXPECT_NE(intro_state.ship_x, 40); // and it moved on for the next frame
}

TEST_F(Scene, ScrollTextEntersAtTheRightEdgeAtClock28) {
    frame_at(27.875f);
    EXPECT_EQ(intro_state.scroll_x, 320);
    frame_at(28);
    EXPECT_EQ(intro_state.scroll_x, 319);
    EXPECT_DOUBLE_EQ(intro_state.scroll_phase, 0.1);
    // Only the first glyph's left column shows: x = 319 from y = 24 + trunc(15 sin 0.05) = 24.
    const Box b = ink_box(0, 100);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.x0, 319);
    EXPECT_EQ(b.y0, 24);
}

TEST_F(Scene, ClockStepFollowsTheCosineOfTheReading) {
    struct Case {
        float reading, before, after, tolerance;
    };
    const Case cases[] = {
        {0.0f, 10, 10.125f, 0},            // cos 0 = 1: exactly an eighth
        {1.0f / 60, 10, 10.12499f, 1e-5f}, // a normal frame: just under
        {3.14159f, 10, 9.875f, 1e-5f},     // near pi the clock steps back
        {1.5707964f, 10, 10, 1e-6f},       // near pi / 2 it stands still
    };
    for (const Case& c : cases) {
        kit_headless_reset();
        const float reading = c.reading;
        kit_headless_set_timer([reading](int) { return reading; });
        intro_state.clock = c.before;
        intro_frame();
        EXPECT_NEAR(intro_state.clock, c.after, c.tolerance) << "reading " << c.reading;
    }
}

TEST(Assets, ShipSpriteIs16By16WithSoftEdges) {
    Bitmap* ship = kit_png_decode(asset_ship_png, asset_ship_png + asset_ship_png_bytes);
    ASSERT_TRUE(ship);
    EXPECT_EQ(ship->w, 16);
    EXPECT_EQ(ship->h, 16);
    int clear = 0, partial = 0, opaque = 0;
    for (int i = 0; i < 16 * 16; ++i) {
        const int a = ship->pix[i].a;
        (a == 0 ? clear : a == 255 ? opaque : partial)++;
    }
    EXPECT_GT(clear, 0);
    EXPECT_GT(partial, 0);
    EXPECT_GT(opaque, 0);
    kit_free(ship);
}

} // namespace
} // namespace vex
