// Chunks that claim more than the bytes hold, or images too large for their data, are refused
// before the decoder sizes anything from them.
#include "kit/kit.h"
#include "kit/png_encode.h"
#include "tests/kit/bitmap_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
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

// A chunk's length field (what it claims, whatever follows), its type and the bytes after them.
void put_chunk(std::vector<uint8_t>& png, uint32_t length, const char* type,
               const std::vector<uint8_t>& bytes) {
    for (int i = 0; i < 4; ++i) png.push_back(uint8_t(length >> (24 - 8 * i)));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), bytes.begin(), bytes.end());
}

// The fuzzer's reproducer, of 152 bytes, rebuilt: a header of 137 x 24589 pixels, image data of
// 67 bytes, then image data that claims 1.1 GiB where 32 bytes are left, and no end chunk. The
// decoder would size a buffer from that claim before finding the bytes missing.
TEST(KitPng, HugeChunkReproducerIsRefused) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each with 4 bytes of check value after it, which nothing reads.
    put_chunk(png, 13, "IHDR", {0, 0, 0, 0x89, 0, 0, 0x60, 0x0D, 1, 2, 0, 0, 0, 0, 0, 0, 0});
    put_chunk(png, 67, "IDAT", std::vector<uint8_t>(67 + 4, 0x42));
    put_chunk(png, 0x47306000u, "IDAT", std::vector<uint8_t>(32, 0x0A));
    ASSERT_EQ(png.size(), 152u);
    EXPECT_FALSE(kit_png_decode(png.data(), png.data() + png.size()));
}

} // namespace
} // namespace vex
