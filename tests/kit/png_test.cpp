// PNG bytes made by the encoder decode to the same pixels; anything else decodes to null.
#include "kit/kit.h"
#include "kit/png_encode.h"
#include "tests/kit/bitmap_util.h"

#include <gtest/gtest.h>
#include <vector>

namespace vex {
namespace {

TEST(KitPng, EncodedBitmapDecodesToTheSamePixels) {
    // Pixel patterns that give the compressor literals only, the longest matches, and matches
    // at many distances.
    struct Case {
        const char* what;
        int w, h;
        KitColour (*pixel)(int i);
    };
    const Case cases[] = {
        {"varied", 130, 130,
         [](int i) {
             return KitColour{uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7), uint8_t(255 - i % 251)};
         }},
        {"one colour", 320, 240,
         [](int) {
             return KitColour{0, 0, 0, 255};
         }},
        {"stripes", 97, 61,
         [](int i) {
             return KitColour{uint8_t(i % 3 * 80), uint8_t(i % 17), 9, uint8_t(i % 5)};
         }},
        {"one pixel", 1, 1,
         [](int) {
             return KitColour{1, 2, 3, 4};
         }},
    };
    for (const Case& c : cases) {
        BitmapPtr original = make_bitmap(c.w, c.h, {0, 0, 0, 0});
        for (int i = 0; i < c.w * c.h; ++i) original->pix[i] = c.pixel(i);
        const std::vector<uint8_t> png = kit_png_encode(*original);
        BitmapPtr decoded(kit_png_decode(png.data(), png.data() + png.size()));
        ASSERT_TRUE(decoded) << c.what;
        EXPECT_TRUE(same_pixels(*original, *decoded)) << c.what;
    }
}

TEST(KitPng, BadBytesGiveNull) {
    BitmapPtr small = make_bitmap(4, 4, {1, 2, 3, 4});
    std::vector<uint8_t> png = kit_png_encode(*small);
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(kit_png_decode(junk, junk + sizeof junk));
    EXPECT_FALSE(kit_png_decode(png.data(), png.data()));                  // empty
    EXPECT_FALSE(kit_png_decode(png.data(), png.data() + png.size() / 2)); // cut short
}

} // namespace
} // namespace vex
