// Blits and prints at positions near the ends of int draw nothing outside the bitmap and never
// overflow on the way (the sanitizer builds stop on a signed overflow).
#include "kit/kit.h"
#include "tests/kit/bitmap_util.h"

#include <gtest/gtest.h>

#include <climits>

namespace vex {
namespace {

// Draws an opaque white sprite and some text at coordinates near INT_MIN and INT_MAX, then
// compares the canvas with an untouched black one. Each case gets a fresh canvas, so a stray pixel
// is blamed on the case that drew it.
constexpr KitColour BLACK = {0, 0, 0, 255};
constexpr KitColour INK = {250, 40, 90, 255};

TEST(KitDraw, ExtremePositionsDrawNothingAndDoNotOverflow) {
    BitmapPtr sprite = make_bitmap(16, 16, {255, 255, 255, 255});
    struct Case {
        int dx, dy, sx, sy, w, h;
    };
    // Every rectangle misses the canvas, misses the sprite or has a negative width. In the fifth
    // case the source columns run from INT_MIN to INT_MIN + INT_MAX - 1 = -2, all left of the
    // sprite, although the destination starts at 0, 0.
    const Case cases[] = {
        {INT_MIN, 0, 0, 0, 16, 16},       {INT_MAX, 0, 0, 0, 16, 16},
        {0, INT_MIN, 0, 0, 16, 16},       {0, INT_MAX, 0, 0, 16, 16},
        {0, 0, INT_MIN, 0, INT_MAX, 16},  {0, 0, 0, INT_MIN, 16, INT_MAX},
        {INT_MIN, 0, INT_MIN, 0, 16, 16}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {-8, 0, 0, 0, INT_MIN, 16},       {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
    };
    for (const Case& c : cases) {
        BitmapPtr canvas = make_bitmap(40, 30, BLACK);
        kit_blit_tint(canvas.get(), sprite.get(), c.dx, c.dy, c.sx, c.sy, c.w, c.h, INK);
        kit_blit_alpha(canvas.get(), sprite.get(), c.dx, c.dy, c.sx, c.sy, c.w, c.h, 1.0f);
        EXPECT_TRUE(same_pixels(*canvas, *make_bitmap(40, 30, BLACK)))
            << c.dx << " " << c.dy << " " << c.sx << " " << c.sy << " " << c.w << " " << c.h;
    }
    const int positions[][2] = {
        {INT_MAX, 0},       {INT_MAX - 3, 5},          {0, INT_MAX}, {INT_MIN, 0}, {0, INT_MIN},
        {INT_MAX, INT_MAX}, {INT_MIN + 1, INT_MAX - 1}};
    for (const auto& p : positions) {
        BitmapPtr canvas = make_bitmap(40, 30, BLACK);
        // Several glyphs on several lines make the position advance both right and down, so a
        // start at INT_MAX has no room left for either step.
        kit_print(canvas.get(), kit_font(), p[0], p[1], INK, "%s", "WWWW\nWWWW\nWWWW");
        EXPECT_TRUE(same_pixels(*canvas, *make_bitmap(40, 30, BLACK))) << p[0] << " " << p[1];
    }
}

} // namespace
} // namespace vex
