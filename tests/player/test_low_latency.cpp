// MUSIC_LOW_LATENCY on the test device, which pulls like a sound server's audio thread when a test
// advances it: the same sound as the ring, the controls heard from the next piece pulled, and
// the getters and the end of a song as without the flag.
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

namespace {

class LowLatency : public ::testing::Test {
  protected:
    void SetUp() override {
        devtest_reset();
        music_set_volume(25);
        devtest_capture(&played);
    }
    void TearDown() override {
        music_stop();
        devtest_capture(nullptr);
    }
    // The device pulls `bytes` on, in pieces of `piece` as a server's requests come.
    void pull(uint32_t bytes, uint32_t piece = 960) {
        for (uint32_t done = 0; done < bytes; done += piece)
            devtest_advance(bytes - done < piece ? bytes - done : piece);
    }
    std::vector<uint8_t> played;
};

std::vector<uint8_t> offline(const std::vector<uint8_t>& song, size_t blocks) {
    std::vector<uint8_t> out(blocks * OUT_BLOCK_BYTES);
    if (music_render_open(song.data(), static_cast<uint32_t>(song.size()), SOURCE_MEMORY, 25) != 1)
        return {};
    for (size_t b = 0; b < blocks; b++)
        if (music_render_block(out.data() + b * OUT_BLOCK_BYTES, nullptr) != 1) return {};
    music_render_close();
    return out;
}

bool silent(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (bytes[i]) return false;
    return true;
}

// Pieces of any size, across the device's blocks, are the ring's sound bit for bit, and the
// heard clock and the statistics follow them.
TEST_F(LowLatency, PullsTheRingsSoundInAnyPieces) {
    const auto song = square_song(8, 3, 2); // 15 blocks an order
    const auto expected = offline(song, 30);
    ASSERT_FALSE(expected.empty());
    ASSERT_NE(start(song, MUSIC_LOW_LATENCY), nullptr);
    EXPECT_TRUE(g_player.pulled);
    EXPECT_TRUE(played.empty()); // no pre-render
    for (uint32_t piece : {4u, 960u, 4096u, 1236u, 8192u}) {
        pull(6 * OUT_BLOCK_BYTES - (piece == 4 ? 5 * OUT_BLOCK_BYTES : 0), piece);
        EXPECT_EQ(music_get_heard_frames(), played.size() / 4) << "pieces of " << piece;
    }
    ASSERT_LE(played.size(), expected.size());
    EXPECT_EQ(std::memcmp(played.data(), expected.data(), played.size()), 0);
    EXPECT_GT(music_get_play_time(), 0u);
    EXPECT_EQ(music_get_position() >> 16, 1u); // 25 blocks in
}

// Notes count on the frame they are heard, however the pieces and a pause cut the player's
// blocks (it mixes a block ahead of what it hands out).
TEST_F(LowLatency, NotesCountOnTheirFrameInAnyPieces) {
    const auto song = fast_notes_song(); // note r + 1 at frame 470 r on channel 0
    ASSERT_NE(start(song, MUSIC_LOW_LATENCY), nullptr);
    uint64_t paused_frames = 0;
    for (int i = 0; i < 60; i++) {
        if (i == 7) {
            music_pause();
            pull(1200);
            paused_frames = 300;
            music_resume();
        }
        pull(i % 2 ? 960 : 1884);
        const uint64_t heard = music_get_heard_frames();
        ASSERT_EQ(heard, played.size() / 4 - paused_frames);
        MusicChannelState state{};
        ASSERT_EQ(music_get_channel(0, &state), 1);
        const uint32_t rows = static_cast<uint32_t>((heard + 469) / 470);
        EXPECT_EQ(state.note_starts, rows) << "at frame " << heard;
        EXPECT_EQ(state.note_frame, 470u * (rows - 1)) << "at frame " << heard;
    }
}

// Pause, resume, volume and jump are heard from the next piece pulled: nothing waits in a ring.
TEST_F(LowLatency, ControlsAreHeardFromTheNextPiece) {
    const auto song = square_song(16, 4, 2);
    ASSERT_NE(start(song, MUSIC_LOW_LATENCY), nullptr);
    pull(2 * OUT_BLOCK_BYTES);
    const uint64_t before_pause = music_get_heard_frames();
    music_pause();
    size_t mark = played.size();
    pull(3 * OUT_BLOCK_BYTES);
    EXPECT_TRUE(silent(played.data() + mark, played.size() - mark));
    EXPECT_EQ(music_get_heard_frames(), before_pause); // the pause's silence is not song
    music_resume();
    mark = played.size();
    pull(960);
    EXPECT_FALSE(silent(played.data() + mark, 960));
    EXPECT_EQ(music_get_heard_frames(), before_pause + 240);

    music_set_volume(0); // a glide of 128 frames, then silence
    mark = played.size();
    pull(2048);
    EXPECT_FALSE(silent(played.data() + mark, 128 * 4));
    EXPECT_TRUE(silent(played.data() + mark + 128 * 4, 2048 - 128 * 4));
    music_set_volume(25);

    music_jump_to_order(3); // at once, not at the next row
    pull(960);
    EXPECT_EQ(music_get_position() >> 16, 3u);
}

// A pause shows the row the song stands at, however long it lasts: the blocks handed out while
// paused carry that row, not the one their entry held a ring earlier (0.34 s, two or three rows).
TEST_F(LowLatency, APauseShowsTheRowTheSongStandsAt) {
    const auto song = square_song(64, 2, 1); // one-tick rows of 960 frames
    ASSERT_NE(start(song, MUSIC_LOW_LATENCY), nullptr);
    pull(5 * OUT_BLOCK_BYTES + 1000);
    const uint32_t at = music_get_position();
    ASSERT_GT(at & 0xFFFF, 4u);
    music_pause();
    for (uint32_t bytes = 0; bytes < 2 * OUT_BLOCK_COUNT * OUT_BLOCK_BYTES; bytes += 960) {
        pull(960);
        ASSERT_EQ(music_get_position(), at) << bytes << " bytes into the pause";
    }
    music_resume();
    pull(2 * OUT_BLOCK_BYTES);
    EXPECT_GT(music_get_position(), at);
}

// A no-loop song ends as it does on the ring: its last sound is heard, then the player is idle.
TEST_F(LowLatency, SongEndsAfterItsLastSoundIsHeard) {
    // 8 one-tick rows of 960 frames: the last row begins in block 6, which is dropped as on the
    // ring, so six blocks sound.
    const auto song = square_song(8, 1, 1);
    constexpr uint32_t SOUND = 6 * OUT_BLOCK_BYTES;
    ASSERT_NE(start(song, MUSIC_LOW_LATENCY | MUSIC_NO_LOOP), nullptr);
    pull(SOUND - 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(music_is_playing(), 1); // its last frame has not been heard
    pull(8);
    EXPECT_TRUE(wait_until([] { return music_is_playing() == 0; }));
    EXPECT_EQ(music_get_heard_frames(), 0u);
    ASSERT_EQ(played.size(), SOUND + 4);
    EXPECT_FALSE(silent(played.data() + SOUND - 4, 4));
    EXPECT_TRUE(silent(played.data() + SOUND, 4));
}

} // namespace
