// Chunks that claim more than the bytes hold, or images too large for their data, are refused
// before the decoder sizes anything from them.
#include "kit/kit.h"
#include "kit/png_encode.h"
#include "tests/kit/bitmap_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vex {
namespace {

void put_be32(std::vector<uint8_t>& png, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = uint8_t(v >> (24 - 8 * i));
}

size_t chunk_at(const std::vector<uint8_t>& png, const char* type) {
    auto at = std::search(png.begin(), png.end(), type, type + 4);
    return size_t(at - png.begin()) - 4; // the length field before the type
}

TEST(KitPng, ClaimsBeyondTheDataAreRefused) {
    BitmapPtr small = make_bitmap(8, 8, {9, 8, 7, 255});
    const std::vector<uint8_t> good = kit_png_encode(*small);
    ASSERT_TRUE(BitmapPtr(kit_png_decode(good.data(), good.data() + good.size())));

    struct Case {
        const char* what;
        void (*mutate)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"image data claims 2 GiB",
         [](std::vector<uint8_t>& p) { put_be32(p, chunk_at(p, "IDAT"), 0x7FFFFFF0u); }},
        {"image data claims 4 GiB - 1",
         [](std::vector<uint8_t>& p) { put_be32(p, chunk_at(p, "IDAT"), 0xFFFFFFFFu); }},
        {"header chunk claims one byte more than the file",
         [](std::vector<uint8_t>& p) {
             put_be32(p, chunk_at(p, "IHDR"), uint32_t(p.size() - 8 - 12 + 1));
         }},
        {"8192 x 8192 pixels from a few bytes of data",
         [](std::vector<uint8_t>& p) {
             put_be32(p, chunk_at(p, "IHDR") + 8, 8192);
             put_be32(p, chunk_at(p, "IHDR") + 12, 8192);
         }},
        {"wider than the kit's limit",
         [](std::vector<uint8_t>& p) {
             put_be32(p, chunk_at(p, "IHDR") + 8, KIT_PNG_MAX_SIDE + 1);
         }},
        {"no header chunk", [](std::vector<uint8_t>& p) { p[chunk_at(p, "IHDR") + 4] = 'X'; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> png = good;
        c.mutate(png);
        EXPECT_FALSE(kit_png_decode(png.data(), png.data() + png.size())) << c.what;
    }
}

TEST(KitPng, HugeChunkReproducerIsRefused) {
    const std::string path = std::string(VEX_CORPUS_DIR) + "/../repro/png_huge_idat.png";
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << path << " is not here (a fresh clone has no ../shared)";
    const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    EXPECT_FALSE(kit_png_decode(png.data(), png.data() + png.size()));
}

} // namespace
} // namespace vex
