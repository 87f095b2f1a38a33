#include "player/engine/channel.h"
#include "player/engine/effects.h"
#include "player/engine/mixer_span.h"
#include "player/core/convert.h"
#include "player/core/volume_table.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vex {
namespace {

TEST(OutConvert, RoundsHalvesUpInMagnitudeClampsAndScales) {
    struct Case {
        int32_t mix;
        uint32_t master_volume;
        int16_t expected;
    };
    const Case cases[] = {
        {8160, 32768, 1},
        {8159, 32768, 0},
        {-8160, 32768, -1},
        {-8159, 32768, 0},
        {16320 * 32767 + 8159, 32768, 32767},
        {16320 * 32767 + 8160, 32768, 32767}, // would round to 32768
        {INT32_MAX, 32768, 32767},
        {INT32_MIN, 32768, -32767},
        {16320 * 100, 16384, 50},
        {INT32_MIN, 1, 0}, // level 0 silences everything
        {16320 * 1000, 1036, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(out_convert_sample(c.mix, c.master_volume), c.expected)
            << c.mix << " at " << c.master_volume;
    }
}

TEST(MasterVolumeTable, FollowsItsFormula) {
    EXPECT_EQ(MASTER_VOLUME_TABLE[0], 1u);
    for (uint32_t n = 1; n < MASTER_VOLUME_LEVELS; ++n) {
        EXPECT_EQ(MASTER_VOLUME_TABLE[n], std::lround(32768 * std::pow(10.0, (n - 25.0) / 10)))
            << n;
    }
    EXPECT_EQ(master_volume_for_level(26), 32768u);
}

class RenderTest : public ::testing::Test {
  protected:
    void TearDown() override { music_render_close(); }

    // A two-channel song whose square note sounds from the first row on.
    static XmBuilder song(uint16_t rows, uint16_t speed) {
        XmBuilder b;
        b.channels(2).speed(speed).bpm(125).order({0});
        b.pattern(rows).cell(0, 0, {.note = 49, .instrument = 1});
        b.instrument().sample(XmSample::square16(100).loop_forward(0, 100));
        return b;
    }
    bool open(const XmBuilder& b, uint32_t flags, uint32_t level = 25) {
        bytes_ = b.build();
        return music_render_open(bytes_.data(), static_cast<uint32_t>(bytes_.size()),
                                 SOURCE_MEMORY | flags, level) == 1;
    }

    std::vector<uint8_t> bytes_;
    int16_t block_[MUSIC_RENDER_BLOCK_BYTES / 2];
    MusicBlockInfo info_{};
};

TEST_F(RenderTest, StatisticsOfEachBlock) {
    ASSERT_TRUE(open(song(4, 6), 0));
    // 960 frames per tick: the first block holds one whole tick and 64 frames of the next.
    ASSERT_EQ(music_render_block(block_, &info_), 1);
    EXPECT_EQ(info_.play_time_ms, 20u + 1u);
    EXPECT_EQ(info_.position, 0u); // order 0, row 0 at the end of the block
    uint32_t sums[2] = {0, 0};
    for (uint32_t i = 0; i < MUSIC_RENDER_BLOCK_BYTES / 2; ++i)
        sums[i & 1] += static_cast<uint32_t>(std::abs(block_[i]));
    EXPECT_GT(sums[0], 0u);
    EXPECT_EQ(info_.levels, (sums[0] >> 10) << 16 | (sums[1] >> 10));

    for (int b = 1; b < 8; ++b) ASSERT_EQ(music_render_block(block_, &info_), 1);
    EXPECT_EQ(info_.position, 1u); // 8192 frames: row 1 began at 5760
}

// The samples go straight into the caller's block; one at an odd address gets the same bytes.
TEST_F(RenderTest, ABlockAtAnOddAddressGetsTheSameBytes) {
    std::vector<uint8_t> aligned, odd;
    alignas(2) uint8_t buffer[MUSIC_RENDER_BLOCK_BYTES + 1];
    for (std::vector<uint8_t>* bytes : {&aligned, &odd}) {
        ASSERT_TRUE(open(song(4, 6), MUSIC_NO_LOOP));
        uint8_t* out = buffer + (bytes == &odd ? 1 : 0);
        while (music_render_block(out, nullptr))
            bytes->insert(bytes->end(), out, out + MUSIC_RENDER_BLOCK_BYTES);
    }
    ASSERT_FALSE(aligned.empty());
    EXPECT_EQ(odd, aligned);
}

TEST_F(RenderTest, PausedBlocksAreSilentAndTheSongStandsStill) {
    ASSERT_TRUE(open(song(4, 6), MUSIC_START_PAUSED));
    for (int b = 0; b < 3; ++b) {
        ASSERT_EQ(music_render_block(block_, &info_), 1);
        for (int16_t s : block_) ASSERT_EQ(s, 0);
        EXPECT_EQ(info_.levels, 0u);
        EXPECT_EQ(info_.play_time_ms, 0u);
        EXPECT_EQ(info_.position, 0u);
    }
}

TEST_F(RenderTest, NoLoopSongStopsWhenItsLastRowBeginsAndThatBlockIsNotOutput) {
    // Rows 0 and 1 play 2 x 6 x 960 = 11520 frames, 11.25 blocks; row 2 is the last.
    ASSERT_TRUE(open(song(3, 6), MUSIC_NO_LOOP));
    int blocks = 0;
    while (music_render_block(block_, &info_) == 1) ASSERT_LT(++blocks, 100);
    EXPECT_EQ(blocks, 11);
    EXPECT_EQ(music_render_block(block_, &info_), 0); // released inside the renderer
}

TEST_F(RenderTest, VolumeLevelZeroIsSilentAndAFailedLoadLeavesNothingToRender) {
    ASSERT_TRUE(open(song(4, 6), 0, 0));
    for (int b = 0; b < 4; ++b) {
        ASSERT_EQ(music_render_block(block_, &info_), 1);
        for (int16_t s : block_) ASSERT_EQ(s, 0);
        EXPECT_EQ(info_.levels, 0u);
    }
    XmBuilder broken = song(4, 6).name("broken");
    broken.truncate(40);
    EXPECT_FALSE(open(broken, 0));
    EXPECT_NE(music_last_error_code(), 0);
    EXPECT_EQ(music_render_block(block_, &info_), 0);
}

} // namespace
} // namespace vex

namespace vex {
namespace {

// An envelope whose last point lies before the one reached never arrives there: its value climbs
// tick after tick, and so does the final volume (nothing clamps it). Once one voice's
// contribution alone leaves the int32 range, the sum must stay at the positive limit, for every
// kernel, instead of wrapping to the negative one.
TEST_F(RenderTest, AContributionBeyondInt32SaturatesInsteadOfWrapping) {
    XmBuilder b;
    b.channels(1).speed(6).bpm(255).order({0});
    b.pattern(64).cell(0, 0, {.note = 49, .instrument = 1});
    b.instrument()
        .volume_envelope({{0, 0}, {4, 64}, {2, 0}})
        .sample(XmSample::pcm16(std::vector<int16_t>(64, 32767)).loop_forward(0, 64));
    const MixKernel best = mix_span_kernel();
    for (MixKernel k : {MixKernel::scalar, MixKernel::sse2, MixKernel::avx2, MixKernel::avx512}) {
        mix_span_limit_kernel(k);
        ASSERT_TRUE(open(b, MUSIC_NO_LOOP));
        int16_t lowest = 0, highest = 0;
        while (music_render_block(block_, nullptr)) {
            for (int16_t s : block_) lowest = std::min(lowest, s), highest = std::max(highest, s);
        }
        EXPECT_GE(lowest, 0) << "kernel " << int(k);
        EXPECT_EQ(highest, 32767) << "kernel " << int(k);
    }
    mix_span_limit_kernel(best);
}

} // namespace
} // namespace vex
