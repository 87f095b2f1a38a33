// Text: each special case of print must draw exactly what a plainer print (or none) draws.
#include "kit/kit.h"
#include "tests/kit/bitmap_util.h"

#include <gtest/gtest.h>
#include <string>

namespace vex {
namespace {

constexpr KitColour BLACK = {0, 0, 0, 255};
constexpr KitColour INK = {250, 40, 90, 255};

// Draws through a list of (x, y, text) prints, each text printed through "%s".
struct Print {
    int x, y;
    std::string text;
};
// Each call starts on a fresh 64 by 40 black bitmap, so two results differ only in what their
// prints put there. An empty list gives the untouched background, which the cases use as the
// picture of "nothing drawn".
BitmapPtr draw(std::initializer_list<Print> prints) {
    BitmapPtr b = make_bitmap(64, 40, BLACK);
    for (const Print& p : prints)
        kit_print(b.get(), kit_font(), p.x, p.y, INK, "%s", p.text.c_str());
    return b;
}

// The glyph table is indexed by the character code itself, so c has to be plain ASCII: where char
// is signed, a byte above 127 would become a negative index.
int advance(char c) {
    return kit_font()->glyphs[int(c)].w;
}
int line() {
    return kit_font()->height;
}

TEST(KitPrint, SpecialCharactersDrawAsTheirPlainEquivalent) {
    // Carriage returns count as characters but draw nothing, so they push the A to exactly the
    // 1023rd or 1024th place while it still lands at the start x.
    const std::string crs_1022(1022, '\r'), crs_1023(1023, '\r');
    struct Case {
        const char* what;
        BitmapPtr got, want;
    };
    Case cases[] = {
        {"glyphs advance by their widths", draw({{3, 2, "Wi!"}}),
         draw(
             {{3, 2, "W"}, {3 + advance('W'), 2, "i"}, {3 + advance('W') + advance('i'), 2, "!"}})},
        {"line feed: back to the start x, one line lower", draw({{5, 1, "ab\ncd\n\ne"}}),
         draw({{5, 1, "ab"}, {5, 1 + line(), "cd"}, {5, 1 + 3 * line(), "e"}})},
        {"carriage return is skipped", draw({{2, 2, "a\rb\r\r"}}), draw({{2, 2, "ab"}})},
        {"a missing character draws as ?", draw({{2, 2, "x\xC3\xA9y"}}), draw({{2, 2, "x?y"}})},
        {"a control character draws as ?", draw({{2, 2, "\x01"}}), draw({{2, 2, "?"}})},
        {"a stray continuation byte draws as ?", draw({{2, 2, "\x80Z"}}), draw({{2, 2, "?Z"}})},
        {"a sequence cut by the end draws as ?", draw({{2, 2, "\xE2\x82"}}), draw({{2, 2, "?"}})},
        {"the 1023rd character is printed", draw({{2, 2, crs_1022 + "A"}}), draw({{2, 2, "A"}})},
        {"the 1024th is cut off", draw({{2, 2, crs_1023 + "A"}}), draw({})},
        {"a sequence cut at 1023 draws as ?", draw({{2, 2, crs_1022 + "\xC3\xA9"}}),
         draw({{2, 2, "?"}})},
        {"fully clipped text draws nothing", draw({{-500, -3, "Far left"}, {70, 0, "right"}}),
         draw({})},
    };
    for (const Case& c : cases) EXPECT_TRUE(same_pixels(*c.got, *c.want)) << c.what;
}

TEST(KitPrint, GlyphsAreTintedWithTheColour) {
    BitmapPtr b = draw({{0, 0, "H"}});
    int inked = 0;
    for (int i = 0; i < b->w * b->h; ++i) {
        // Whatever isn't background must be the exact ink. For red, 255 * 251 = 64005, and 64005
        // >> 8 = 250.
        if (b->pix[i] == BLACK) continue;
        // White glyph pixels: (255 * (c + 1)) >> 8 gives back each channel c of the colour.
        EXPECT_EQ(b->pix[i], INK);
        ++inked;
    }
    // Without this a print that drew nothing would pass, since the loop skips black pixels.
    EXPECT_GT(inked, 0);
}

TEST(KitFont, HasEveryPrintableAsciiCharacter) {
    const KitFont* font = kit_font();
    // From space to tilde; space needs a width too, because the pen advances by it.
    for (int c = 32; c <= 126; ++c) EXPECT_GT(font->glyphs[c].w, 0) << "character " << c;
}

} // namespace
} // namespace vex
