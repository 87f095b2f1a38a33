// kit_inflate against the kit's own deflate: the program's song travels this way, so a
// stream must come back exactly, and one of the wrong length, cut or with a bad header refused.
// (The inflater does not check the trailing checksum.)
#include "kit/kit.h"
#include "kit/png_encode.h"

#include <gtest/gtest.h>

#include <vector>

namespace vex {
namespace {

std::vector<uint8_t> sample_bytes() {
    std::vector<uint8_t> raw;
    for (int i = 0; i < 5000; ++i) raw.push_back(uint8_t(i % 7 == 0 ? i * 13 : i / 40));
    return raw;
}

TEST(KitInflate, RoundTripsExactly) {
    const std::vector<uint8_t> raw = sample_bytes();
    const std::vector<uint8_t> z = kit_zlib_compress(raw);
    std::vector<uint8_t> out(raw.size());
    ASSERT_TRUE(kit_inflate(z.data(), z.data() + z.size(), out.data(), out.size()));
    EXPECT_EQ(out, raw);
}

TEST(KitInflate, RefusesTheWrongLengthAndDamage) {
    const std::vector<uint8_t> raw = sample_bytes();
    const std::vector<uint8_t> z = kit_zlib_compress(raw);
    struct Case {
        const char* name;
        size_t out_bytes;
        size_t keep; // bytes of the stream given
        size_t flip; // a byte inverted, or SIZE_MAX
    };
    const Case cases[] = {
        {"buffer one byte short", raw.size() - 1, z.size(), SIZE_MAX},
        {"buffer one byte long", raw.size() + 1, z.size(), SIZE_MAX},
        {"stream cut in half", raw.size(), z.size() / 2, SIZE_MAX},
        {"header damaged", raw.size(), z.size(), 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> stream(z.begin(), z.begin() + long(c.keep));
        if (c.flip != SIZE_MAX) stream[c.flip] ^= 0xFF;
        std::vector<uint8_t> out(c.out_bytes);
        EXPECT_FALSE(
            kit_inflate(stream.data(), stream.data() + stream.size(), out.data(), out.size()))
            << c.name;
    }
}

} // namespace
} // namespace vex
