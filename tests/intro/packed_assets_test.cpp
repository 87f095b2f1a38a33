// The program carries its song packed and its ship as pixels (intro/CMakeLists.txt): both must
// be the very song and ship the tests see.
#include "intro/assets/assets.h"
#include "intro/assets/song/song.h"
#include "intro/assets/song/song_packed.h"
#include "kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vex {
namespace {

TEST(PackedAssets, SongUnpacksToTheSongsBytes) {
    ASSERT_EQ(intro_song_unpacked_size, intro_song_size);
    std::vector<uint8_t> out(intro_song_unpacked_size);
    ASSERT_TRUE(kit_inflate(intro_song_packed, intro_song_packed + intro_song_packed_size,
                            out.data(), out.size()));
    EXPECT_EQ(std::memcmp(out.data(), intro_song, intro_song_size), 0);
}

TEST(PackedAssets, ShipPixelsAreThePngsPixels) {
    Bitmap* png = kit_png_decode(asset_ship_png, asset_ship_png + asset_ship_png_bytes);
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(png->w, asset_ship_png_w);
    ASSERT_EQ(png->h, asset_ship_png_h);
    EXPECT_EQ(std::memcmp(png->pix, asset_ship_png_rgba, size_t(png->w) * size_t(png->h) * 4), 0);
    kit_free(png);
}

} // namespace
} // namespace vex
