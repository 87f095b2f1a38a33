// PNG bytes made by the encoder decode to the same pixels; anything else decodes to null.
#include "kit/kit.h"
#include "kit/png_encode.h"
#include "tests/kit/bitmap_util.h"

#include <gtest/gtest.h>
#include <vector>

namespace vex {
namespace {

TEST(KitPng, EncodedBitmapDecodesToTheSamePixels) {
    // Taller than one stored deflate block holds, so the block split is exercised too.
    BitmapPtr original = make_bitmap(130, 130, {0, 0, 0, 0});
    for (int i = 0; i < 130 * 130; ++i)
        original->pix[i] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7), uint8_t(255 - i % 251)};
    const std::vector<uint8_t> png = kit_png_encode(*original);
    BitmapPtr decoded(kit_png_decode(png.data(), png.data() + png.size()));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(same_pixels(*original, *decoded));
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
