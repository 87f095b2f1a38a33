// The blending rules on one pixel, and clipping of plots and blits at every edge.
#include "kit/kit.h"
#include "tests/kit/bitmap_util.h"

#include <gtest/gtest.h>

namespace vex {
namespace {

// Expected values worked out by hand from the rules; the negative differences check that the
// shift rounds down rather than toward zero.
struct PlotCase {
    KitColour dst, colour, expected;
};
const PlotCase PLOT_CASES[] = {
    {{10, 200, 0, 255}, {250, 0, 128, 0x80}, {70, 149, 32, 255}},  // w = 129 * 129 = 16641
    {{10, 200, 0, 255}, {250, 0, 128, 0}, {10, 200, 0, 255}},      // alpha 0: untouched
    {{10, 200, 0, 255}, {250, 0, 128, 255}, {250, 0, 128, 255}},   // w = 65536: the colour
    {{100, 100, 100, 255}, {0, 200, 100, 1}, {99, 100, 100, 255}}, // w = 4: -100*4 >> 16 = -1
    {{0, 0, 0, 7}, {171, 171, 171, 0xAA}, {76, 76, 76, 7}},        // sparkle; alpha kept
};

TEST(KitPlot, BlendsByTheSquareOfThePrimedAlpha) {
    for (const PlotCase& c : PLOT_CASES) {
        BitmapPtr b = make_bitmap(1, 1, c.dst);
        kit_plot(b.get(), 0, 0, c.colour);
        EXPECT_EQ(b->pix[0], c.expected) << "dst " << c.dst << " colour " << c.colour;
    }
}

TEST(KitPlot, OutsideTheBitmapDoesNothing) {
    const KitColour black = {0, 0, 0, 255};
    BitmapPtr b = make_bitmap(3, 2, black);
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {-100000, 100000}})
        kit_plot(b.get(), x, y, {255, 255, 255, 255});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b->pix[i], black);
}

struct BlitCase {
    const char* what;
    KitColour dst, src, tint, expected;
};
const BlitCase TINT_CASES[] = {
    {"opaque: the tinted colour",
     {9, 9, 9, 255},
     {200, 100, 50, 255},
     {128, 255, 0, 255},
     {100, 100, 0, 255}},
    // w = 120 * 137; (255 * 103) >> 8 = 102: the inner caption layer over black and over grey.
    {"caption over black",
     {0, 0, 0, 255},
     {255, 255, 255, 0x77},
     {0x66, 0x66, 0x66, 0x88},
     {25, 25, 25, 255}},
    {"caption over grey",
     {200, 200, 200, 255},
     {255, 255, 255, 0x77},
     {0x66, 0x66, 0x66, 0x88},
     {175, 175, 175, 255}},
    {"clear source pixel",
     {1, 2, 3, 255},
     {255, 255, 255, 0},
     {255, 255, 255, 255},
     {1, 2, 3, 255}},
    {"clear tint", {1, 2, 3, 255}, {255, 255, 255, 255}, {255, 255, 255, 0}, {1, 2, 3, 255}},
};

TEST(KitBlitTint, BlendsByTheSourceAndTintAlphas) {
    for (const BlitCase& c : TINT_CASES) {
        BitmapPtr dst = make_bitmap(1, 1, c.dst), src = make_bitmap(1, 1, c.src);
        kit_blit_tint(dst.get(), src.get(), 0, 0, 0, 0, 1, 1, c.tint);
        EXPECT_EQ(dst->pix[0], c.expected) << c.what;
    }
}

TEST(KitBlitAlpha, IsATintedBlitWithTheClampedAlpha) {
    struct Case {
        float alpha;
        KitColour expected;
    };
    // Source (255, 0, 100, 0x80) over (0, 200, 100): at full alpha w = 129 * 256.
    const Case cases[] = {
        {1.0f, {128, 99, 100, 255}}, // dst + (s - dst) * 129 / 256, rounded down
        {7.5f, {128, 99, 100, 255}}, // clamped to 1
        {0.5f, {64, 149, 100, 255}}, // tint alpha trunc(127.5) = 127, w = 129 * 128
        {-2.0f, {0, 200, 100, 255}}, // clamped to 0
    };
    for (const Case& c : cases) {
        BitmapPtr dst = make_bitmap(1, 1, {0, 200, 100, 255});
        BitmapPtr src = make_bitmap(1, 1, {255, 0, 100, 0x80});
        kit_blit_alpha(dst.get(), src.get(), 0, 0, 0, 0, 1, 1, c.alpha);
        EXPECT_EQ(dst->pix[0], c.expected) << "alpha " << c.alpha;
    }
}

// A 3 x 3 source of distinct opaque pixels blitted into a 4 x 4 black destination: each
// destination pixel must hold the source pixel that lands on it, or stay black.
TEST(KitBlitTint, ClipsToTheDestinationAndTheSource) {
    struct Case {
        int dx, dy, sx, sy, w, h;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 3, 3},  {-1, -1, 0, 0, 3, 3}, {2, 2, 0, 0, 3, 3},    {3, -2, 0, 0, 3, 3},
        {-3, 0, 0, 0, 3, 3}, {4, 0, 0, 0, 3, 3},   {0, -100, 0, 0, 3, 3}, {1, 1, -1, -1, 5, 5},
        {0, 0, 1, 2, 9, 9},  {-2, 1, 2, 0, 1, 1},  {0, 0, 0, 0, 0, 3},    {1, 1, 0, 0, -2, 3},
    };
    const KitColour black = {0, 0, 0, 255};
    BitmapPtr src = make_bitmap(3, 3, black);
    for (int i = 0; i < 9; ++i) src->pix[i] = {uint8_t(10 + i), uint8_t(20 + i), 0, 255};

    for (const Case& c : cases) {
        BitmapPtr dst = make_bitmap(4, 4, black);
        kit_blit_tint(dst.get(), src.get(), c.dx, c.dy, c.sx, c.sy, c.w, c.h, {255, 255, 255, 255});
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int u = x - c.dx + c.sx, v = y - c.dy + c.sy;
                const bool covered = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h &&
                                     u >= 0 && u < 3 && v >= 0 && v < 3;
                const KitColour want = covered ? src->pix[v * 3 + u] : black;
                EXPECT_EQ(dst->pix[y * 4 + x], want)
                    << "blit at " << c.dx << "," << c.dy << " from " << c.sx << "," << c.sy
                    << " size " << c.w << "x" << c.h << ": pixel " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace vex
