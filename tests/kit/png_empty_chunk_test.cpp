// Regression: a PNG whose image data begins with an empty IDAT chunk is legal and decodes like
// the same file without it (the decoder used to copy from a null buffer there, which UBSan
// stops on).
#include "kit/kit.h"
#include "kit/png_encode.h"
#include "tests/kit/bitmap_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vex {
namespace {

TEST(KitPng, EmptyFirstDataChunkDecodes) {
    BitmapPtr original = make_bitmap(7, 5, {0, 0, 0, 0});
    for (int i = 0; i < 35; ++i) original->pix[i] = {uint8_t(i * 7), 9, uint8_t(255 - i), 200};
    std::vector<uint8_t> png = kit_png_encode(*original);

    // Length 0, type IDAT, CRC-32 of "IDAT", right before the encoder's own IDAT chunk.
    const uint8_t empty_idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    const uint8_t type[] = {'I', 'D', 'A', 'T'};
    auto at = std::search(png.begin(), png.end(), std::begin(type), std::end(type));
    ASSERT_NE(at, png.end());
    png.insert(at - 4, std::begin(empty_idat), std::end(empty_idat));

    BitmapPtr decoded(kit_png_decode(png.data(), png.data() + png.size()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(same_pixels(*decoded, *original));
}

} // namespace
} // namespace vex
