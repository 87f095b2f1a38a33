// The player's ten operations against the test device: lifecycle, statistics, pause, jump,
// volume and the end of a no-loop song, with the output thread really running.
#include "tests/player/player_fixture.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>
#include <vexomarin/offline.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace vex;
using namespace std::chrono_literals;

namespace {

class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override {
        devtest_reset();
        music_set_volume(25);
    }
    void TearDown() override { music_stop(); }
};

TEST_F(Lifecycle, StartStopAndIdleGetters) {
    auto song = square_song();
    void* handle = start(song);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle, static_cast<void*>(&g_player.device));
    EXPECT_TRUE(devtest_playing());
    EXPECT_STREQ(music_get_title(), "Square song");
    EXPECT_GT(music_get_play_time(), 300u); // 16 blocks are rendered before the start returns
    ASSERT_TRUE(play_block());
    EXPECT_NE(music_get_levels(), 0u);

    music_stop();
    EXPECT_FALSE(devtest_open());
    music_stop(); // a second stop does nothing
    EXPECT_EQ(music_get_levels(), 0u);
    EXPECT_EQ(music_get_position(), 0u);
    EXPECT_EQ(music_get_play_time(), 0u);
    EXPECT_STREQ(music_get_title(), "");
}

TEST_F(Lifecycle, FailedStartsLeaveThePlayerIdle) {
    auto song = square_song();
    auto broken = song;
    broken[64] = 0; // song length 0
    broken[65] = 0;
    EXPECT_EQ(start(broken), nullptr);
    EXPECT_STREQ(music_get_title(), ""); // the loader set it, the release cleared it
    EXPECT_STREQ(music_last_error(), "song length 0 (1 to 256 allowed)");
    EXPECT_FALSE(devtest_open());

    EXPECT_EQ(music_start(nullptr, 0, SOURCE_MEMORY), nullptr);
    EXPECT_EQ(music_start("/no/such/file.xm", 0, SOURCE_FILE), nullptr);
    EXPECT_STREQ(music_last_error(), "cannot open /no/such/file.xm: No such file or directory");

    devtest_set_available(false); // no sound device: the submission fails
    EXPECT_EQ(start(song), nullptr);
    EXPECT_STREQ(music_get_title(), "");
    EXPECT_STREQ(music_last_error(), "no sound device");
    devtest_set_available(true);
    ASSERT_NE(start(song), nullptr);
    EXPECT_STREQ(music_last_error(), "");
}

TEST_F(Lifecycle, MemoryWinsOverFile) {
    auto song = square_song();
    EXPECT_NE(start(song, SOURCE_FILE), nullptr);
}

TEST_F(Lifecycle, PausedStartRendersSilenceAndStandsStill) {
    auto song = square_song();
    ASSERT_NE(start(song, MUSIC_START_PAUSED), nullptr);
    EXPECT_EQ(music_get_play_time(), 0u);
    EXPECT_EQ(music_get_levels(), 0u);
    for (int16_t s : g_player.ring) ASSERT_EQ(s, 0);
    for (int i = 0; i < 4; i++) ASSERT_TRUE(play_block());
    EXPECT_EQ(music_get_position(), 0u); // stands still while paused
    EXPECT_EQ(music_get_levels(), 0u);
    EXPECT_EQ(music_get_play_time(), 0u);

    music_resume();
    devtest_advance(OUT_BLOCK_BYTES);
    EXPECT_TRUE(wait_until([] { return music_get_play_time() > 0; }));
}

// The row shown is that of the block heard, through a pause too: the sound queued before the
// pause plays on and the rows with it, the pause's silence shows the row the song stands at,
// and after it the rows are the music's again. (The statistics stood still from the pause's
// first silent block, 0.34 s before it was heard, and came back out of step with the ring by
// the silent blocks' count: up to 15 blocks ahead of the music.)
TEST_F(Lifecycle, TheRowShownIsTheBlocksHeardThroughAPause) {
    auto song = square_song(64, 4, 1); // one-tick rows of 960 frames
    ASSERT_NE(start(song), nullptr);
    uint32_t last_shown = 0;
    for (int block = 1; block <= 60; block++) {
        if (block == 11) music_pause();
        if (block == 11 + 21) music_resume(); // 21 silent blocks: not a whole ring
        ASSERT_TRUE(play_block());
        const uint32_t position = music_get_position();
        const uint32_t shown = (position >> 16) * 64 + (position & 0xFFFF);
        // Heard so far: the song up to the block the device now plays, without the silence.
        const uint64_t heard = music_get_heard_frames();
        const uint64_t standing = (heard - 1) / 960, ending = (heard + OUT_BLOCK_FRAMES - 1) / 960;
        EXPECT_TRUE(shown == standing || shown == ending)
            << "block " << block << ": row " << shown << " shown, " << heard << " frames heard";
        EXPECT_GE(shown, last_shown) << "block " << block;
        last_shown = shown;
    }
}

TEST_F(Lifecycle, JumpsTakeEffectAtTheNextRow) {
    // Four orders of eight one-tick rows (960 frames each). The ring holds 16 blocks, so the
    // block heard after 16 more blocks is the first one rendered after the jump.
    auto song = square_song(8, 4, 1);
    ASSERT_NE(start(song), nullptr);
    music_jump_to_order(3); // taken at row 18, frame 17280, inside block 16
    for (int i = 0; i < 16; i++) ASSERT_TRUE(play_block());
    EXPECT_EQ(music_get_position(), 3u << 16);

    // The thread may still be rendering block 31 now, so the jump lands at row 34 or 35.
    music_jump_to_order(0x10004); // only the low 16 bits count, and 4 is past the end
    for (int i = 0; i < 16; i++) ASSERT_TRUE(play_block());
    EXPECT_LE(music_get_position(), 1u); // order 0, row 0 or 1 at the end of block 32
}

TEST_F(Lifecycle, VolumeLevels) {
    auto song = square_song();
    music_set_volume(0);
    ASSERT_NE(start(song), nullptr);
    for (int16_t s : g_player.ring) ASSERT_EQ(s, 0);
    EXPECT_EQ(g_player.master_volume.load(), 1u);
    music_set_volume(26);
    EXPECT_EQ(g_player.master_volume.load(), 32768u);
    music_set_volume(7);
    music_stop();
    ASSERT_NE(start(song), nullptr); // a level set earlier survives later starts
    EXPECT_EQ(g_player.master_volume.load(), 519u);
}

TEST_F(Lifecycle, NoLoopSongEndingInThePreRenderFailsTheStart) {
    auto song = square_song(4, 1, 1); // 4 ticks: far shorter than the ring
    EXPECT_EQ(start(song, MUSIC_NO_LOOP), nullptr);
    EXPECT_FALSE(devtest_open());
    EXPECT_STREQ(music_get_title(), "");
}

// The tail is heard: the device plays every block with sound before the song is released.
// Rows 0..18 of 960 frames fill 17.8 blocks; no-loop abandons block 17, where row 19 begins.
// A pass keeps row 19 too: 20 rows, 18.75 blocks, the last (block 18) partly silent.
TEST_F(Lifecycle, SongEndsOnTheOutputThreadAfterItsLastSoundHasPlayed) {
    struct Case {
        uint32_t flag;
        uint32_t sound_blocks;
    };
    for (const Case c : {Case{MUSIC_NO_LOOP, 17}, Case{MUSIC_ONE_PASS, 19}}) {
        SCOPED_TRACE(c.flag);
        auto song = square_song(20, 1, 1);
        std::vector<uint8_t> played;
        devtest_capture(&played);
        ASSERT_NE(start(song, c.flag), nullptr);
        for (uint32_t b = 0; b + 1 < c.sound_blocks; b++) {
            ASSERT_TRUE(play_block()) << "block " << b;
            EXPECT_NE(music_get_play_time(), 0u);
        }
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(devtest_open()); // the last block with sound is still to play
        // Played whole: released within a few polls, and no more is handed over.
        devtest_advance(OUT_BLOCK_BYTES);
        EXPECT_TRUE(wait_until([] { return !music_is_playing(); }));
        EXPECT_FALSE(devtest_open());
        EXPECT_STREQ(music_get_title(), "");
        EXPECT_EQ(music_get_play_time(), 0u);
        devtest_capture(nullptr);
        ASSERT_EQ(played.size(), c.sound_blocks * OUT_BLOCK_BYTES);

        // What was heard is the offline render, block for block.
        ASSERT_EQ(music_render_open(song.data(), static_cast<uint32_t>(song.size()),
                                    SOURCE_MEMORY | c.flag, 25),
                  1);
        std::vector<uint8_t> block(OUT_BLOCK_BYTES);
        for (uint32_t b = 0; b < c.sound_blocks; b++) {
            ASSERT_EQ(music_render_block(block.data(), nullptr), 1);
            ASSERT_EQ(
                std::memcmp(block.data(), played.data() + b * OUT_BLOCK_BYTES, OUT_BLOCK_BYTES), 0)
                << "block " << b;
        }
        EXPECT_EQ(music_render_block(block.data(), nullptr), 0);
        music_stop();
    }
}

// A pass that ends within the pre-render still plays, and is released once heard.
TEST_F(Lifecycle, ShortPassPlaysAndEndsAfterItsTail) {
    auto song = square_song(4, 1, 1); // 3840 frames: blocks 0..3
    ASSERT_NE(start(song, MUSIC_ONE_PASS), nullptr);
    for (int b = 0; b < 3; b++) {
        devtest_advance(OUT_BLOCK_BYTES);
        std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(devtest_open()) << "block " << b;
    }
    devtest_advance(OUT_BLOCK_BYTES);
    EXPECT_TRUE(wait_until([] { return !music_is_playing(); }));
    EXPECT_FALSE(devtest_open());
    EXPECT_EQ(music_get_play_time(), 0u);
}

// A stop while the tail plays stops at once. The test device plays only when told, so a stop
// that waited for the tail to be heard would never return.
TEST_F(Lifecycle, StopDuringTheTailStopsAtOnce) {
    auto song = square_song(20, 1, 1);
    ASSERT_NE(start(song, MUSIC_ONE_PASS), nullptr);
    for (int b = 0; b < 6; b++) ASSERT_TRUE(play_block()); // the end is rendered in block 18
    ASSERT_TRUE(devtest_open());
    music_stop();
    EXPECT_FALSE(devtest_open());
    EXPECT_EQ(music_get_play_time(), 0u);
    EXPECT_STREQ(music_get_title(), "");
}

// The thread's own release at the song's end and the application's stop meet: each handle is
// released once and nothing races (run under ThreadSanitizer too).
TEST_F(Lifecycle, EndOfSongMeetsStop) {
    auto song = square_song(19, 1, 1); // the last row begins in block 16, after the pre-render
    for (int round = 0; round < 40; round++) {
        ASSERT_NE(start(song, MUSIC_NO_LOOP), nullptr);
        devtest_advance(2 * OUT_BLOCK_BYTES);
        std::this_thread::sleep_for(std::chrono::microseconds(round * 250));
        music_stop();
        EXPECT_FALSE(devtest_open());
        EXPECT_STREQ(music_get_title(), "");
    }
}

// What the device is handed, block after block, is what the offline renderer produces.
TEST_F(Lifecycle, DeviceGetsTheOfflineRender) {
    auto song = square_song(16, 3, 2);
    std::vector<uint8_t> played;
    devtest_capture(&played);
    ASSERT_NE(start(song), nullptr);
    for (int i = 0; i < 40; i++) ASSERT_TRUE(play_block());
    music_stop();
    devtest_capture(nullptr);
    ASSERT_EQ(played.size(), 40u * OUT_BLOCK_BYTES);

    ASSERT_EQ(music_render_open(song.data(), static_cast<uint32_t>(song.size()), SOURCE_MEMORY, 25),
              1);
    std::vector<uint8_t> block(OUT_BLOCK_BYTES);
    for (size_t b = 0; b < 40; b++) {
        ASSERT_EQ(music_render_block(block.data(), nullptr), 1);
        ASSERT_EQ(std::memcmp(block.data(), played.data() + b * OUT_BLOCK_BYTES, OUT_BLOCK_BYTES),
                  0)
            << "block " << b;
    }
    music_render_close();
}

} // namespace
