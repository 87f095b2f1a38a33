// What is heard now (music_sync.h) against the test device: the heard frames follow the
// device's position, the channel states are those of the block being heard, and everything
// is 0 when idle.
#include "player/base/thread.h"
#include "player/engine/effects.h"
#include "tests/player/player_fixture.h"

#include <vexomarin/music_sync.h>
#include <vexomarin/offline.h>

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace vex;
using namespace std::chrono_literals;

namespace {

class Sync : public ::testing::Test {
  protected:
    void SetUp() override {
        devtest_reset();
        music_set_volume(25);
    }
    void TearDown() override { music_stop(); }

    // Plays `bytes` on; whole blocks wait for the thread to render the block left behind.
    void play(uint32_t bytes) {
        while (bytes > 0) {
            const uint32_t into = position % OUT_BLOCK_BYTES;
            const uint32_t step = std::min(bytes, OUT_BLOCK_BYTES - into);
            if (into + step == OUT_BLOCK_BYTES) {
                devtest_advance(step - 4);
                ASSERT_TRUE(play_frame_into_next_block());
            } else {
                devtest_advance(step);
            }
            position += step;
            bytes -= step;
        }
    }
    uint32_t position = 0;

  private:
    bool play_frame_into_next_block() {
        const uint32_t next = (g_player.stats_index.load() + 1) % OUT_BLOCK_COUNT;
        devtest_advance(4);
        return wait_for_stats_index(next);
    }
};

TEST_F(Sync, IdleGivesNothing) {
    MusicChannelState channel{};
    MusicSongInfo info{};
    auto check_idle = [&] {
        EXPECT_EQ(music_get_heard_frames(), 0u);
        EXPECT_EQ(music_get_channel(0, &channel), 0);
        EXPECT_EQ(music_get_song_info(&info), 0);
        EXPECT_EQ(music_is_playing(), 0);
    };
    check_idle();
    auto song = square_song();
    ASSERT_NE(start(song), nullptr);
    EXPECT_EQ(music_is_playing(), 1);
    EXPECT_EQ(music_get_channel(2, &channel), 0); // the song has two channels
    EXPECT_EQ(music_get_channel(0, nullptr), 0);
    music_stop();
    check_idle();

    // A no-loop song that ended by itself, its tail (17 blocks of sound) played out.
    auto short_song = square_song(20, 1, 1);
    ASSERT_NE(start(short_song, MUSIC_NO_LOOP), nullptr);
    EXPECT_EQ(music_is_playing(), 1);
    for (int i = 0; i < 24 && music_is_playing(); i++) {
        devtest_advance(OUT_BLOCK_BYTES);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(wait_until([] { return !music_is_playing(); })); // the thread's next poll
    check_idle();
}

TEST_F(Sync, HeardFramesFollowTheDevicePosition) {
    auto song = square_song(16, 4, 2);
    ASSERT_NE(start(song), nullptr);
    EXPECT_EQ(music_get_heard_frames(), 0u);
    // Steps that fall inside blocks and across them, over more than one lap of the ring.
    for (uint32_t step : {4u, 1000u, 3092u, 4096u, 40000u, 12u, 70000u, 4096u * 17, 2048u}) {
        play(step);
        ASSERT_EQ(music_get_heard_frames(), position / 4) << "at byte " << position;
    }
}

// Between the device's readings the clock runs on at the device's pace, up to what the device can
// have played, and a reading that tells less than was handed out holds it still.
TEST_F(Sync, HeardClockRunsOnBetweenReadingsAndNeverBack) {
    auto song = square_song();
    ASSERT_NE(start(song), nullptr);
    play(8 * OUT_BLOCK_BYTES);
    auto reading = [](uint32_t heard_frames, uint32_t limit_frames, int64_t ago_ms) {
        DevClock c;
        c.heard = heard_frames * 4;
        c.limit = limit_frames * 4;
        c.time_ns = out_now_ns() - ago_ms * 1000000;
        devtest_set_clock(&c);
    };
    reading(4096, 5120, 10); // 10 ms ago: 480 frames on since
    const uint64_t ran_on = music_get_heard_frames();
    EXPECT_GE(ran_on, 4096u + 480);
    EXPECT_LE(ran_on, 5120u);
    reading(2048, 5120, 0); // back
    EXPECT_EQ(music_get_heard_frames(), ran_on);
    reading(7168, 7168, 1000); // a second ago, but no further than the device has played
    EXPECT_EQ(music_get_heard_frames(), 7168u);
    devtest_set_clock(nullptr);
}

TEST_F(Sync, PausedStandsStill) {
    auto song = square_song();
    ASSERT_NE(start(song), nullptr);
    music_pause(); // the 16 blocks rendered already are song, and are heard
    for (int i = 0; i < 20; i++) {
        devtest_advance(OUT_BLOCK_BYTES);
        std::this_thread::sleep_for(10ms); // the thread renders silent blocks meanwhile
    }
    EXPECT_EQ(music_get_heard_frames(), 16 * OUT_BLOCK_FRAMES);
    EXPECT_EQ(music_is_playing(), 1);
    devtest_advance(1000);
    EXPECT_EQ(music_get_heard_frames(), 16 * OUT_BLOCK_FRAMES);

    music_resume(); // the song goes on once the silence queued meanwhile has played
    for (int i = 0; i < 20; i++) {
        devtest_advance(OUT_BLOCK_BYTES);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GT(music_get_heard_frames(), 16 * OUT_BLOCK_FRAMES);

    music_stop();
    ASSERT_NE(start(song, MUSIC_START_PAUSED), nullptr);
    devtest_advance(3 * OUT_BLOCK_BYTES);
    EXPECT_EQ(music_get_heard_frames(), 0u);
}

// Two channels whose final volume and panning move on every tick, ticks of 960 frames across
// the 1024-frame blocks.
std::vector<uint8_t> sliding_song() {
    XmBuilder b;
    b.name("Slides").channels(3).speed(4).bpm(125);
    b.order({0, 1});
    b.pattern(16)
        .cell(0, 0, {.note = 49, .instrument = 1, .effect = FX_VOLUME_SLIDE, .param = 0x03})
        .cell(0, 1, {.note = 61, .instrument = 2, .effect = FX_PANNING_SLIDE, .param = 0x40})
        .cell(4, 0, {.effect = FX_VOLUME_SLIDE, .param = 0x20})
        .cell(8, 1, {.note = NOTE_KEY_OFF})
        .cell(9, 1, {.effect = FX_PANNING_SLIDE, .param = 0x03});
    b.pattern(8).cell(0, 0, {.note = 25, .instrument = 2});
    b.instrument().sample(XmSample::square8(64).loop_forward(0, 64));
    b.instrument().sample(XmSample::square8(32).loop_forward(0, 32).volume(40));
    return b.build();
}

TEST_F(Sync, ChannelStatesAreTheTraceOfTheBlockHeard) {
    constexpr uint32_t BLOCKS = 40, CHANNELS = 3;
    const auto song = sliding_song();
    // Offline: each channel's last trace line by the end of each block.
    struct Last {
        uint32_t volume = 0, pan = 0;
    };
    std::array<Last, CHANNELS> now{};
    std::vector<std::array<Last, CHANNELS>> expected;
    ASSERT_EQ(music_render_open(song.data(), static_cast<uint32_t>(song.size()), SOURCE_MEMORY, 25),
              1);
    music_render_set_trace(
        [](const MusicTraceLine* line, void* user) {
            (*static_cast<std::array<Last, CHANNELS>*>(user))[line->channel] = {line->final_volume,
                                                                                line->final_pan};
        },
        &now);
    std::vector<uint8_t> block(OUT_BLOCK_BYTES);
    for (uint32_t b = 0; b < BLOCKS; b++) {
        ASSERT_EQ(music_render_block(block.data(), nullptr), 1);
        expected.push_back(now);
    }
    music_render_close();

    ASSERT_NE(start(song), nullptr);
    bool moved = false;
    for (uint32_t b = 0; b < BLOCKS; b++) {
        if (b > 0) play(OUT_BLOCK_BYTES);
        for (uint32_t c = 0; c < CHANNELS; c++) {
            MusicChannelState state{};
            ASSERT_EQ(music_get_channel(c, &state), 1);
            EXPECT_EQ(state.volume, expected[b][c].volume) << "block " << b << " channel " << c;
            EXPECT_EQ(state.panning, expected[b][c].pan) << "block " << b << " channel " << c;
            moved |= b > 0 && expected[b][c].volume != expected[b - 1][c].volume;
            if (c == 2) {
                EXPECT_EQ(state.level, 0u); // never plays
            } else if (c == 0 && state.volume > 0) {
                EXPECT_GT(state.level, 0u);
            }
        }
    }
    EXPECT_TRUE(moved);
}

// A note counts once the listener has heard its first frame, and tells that frame; the sound
// (note, instrument, volume) is the heard block's at its end.
TEST_F(Sync, NotesCountOnTheFrameTheyAreHeard) {
    const auto song = fast_notes_song();
    ASSERT_NE(start(song), nullptr);
    auto started_before = [](uint32_t frame) { return (frame + 469) / 470; }; // rows at 470 r
    // Steps that stop on a note's first frame, just after it, inside blocks and on their edges.
    for (uint32_t step : {1u, 469u, 1u, 553u, 1u, 1000u, 3000u, 4096u, 470u, 2u, 20000u}) {
        play(step * 4);
        const uint32_t heard = position / 4;
        ASSERT_EQ(music_get_heard_frames(), heard);
        const uint32_t rows = started_before(heard);
        const uint32_t block_rows = ((heard / 1024 + 1) * 1024 - 1) / 470 + 1; // by its end
        MusicChannelState state{};
        ASSERT_EQ(music_get_channel(0, &state), 1);
        EXPECT_EQ(state.note_starts, rows) << "at frame " << heard;
        EXPECT_EQ(state.note_frame, rows ? 470u * (rows - 1) : 0u) << "at frame " << heard;
        EXPECT_EQ(state.note, block_rows) << "at frame " << heard; // row r plays note r + 1
        EXPECT_EQ(state.instrument, 1u);
        ASSERT_EQ(music_get_channel(1, &state), 1);
        EXPECT_EQ(state.note_starts, rows > 3 ? 1u : 0u) << "at frame " << heard;
        EXPECT_EQ(state.note_frame, rows > 3 ? 3 * 470u : 0u) << "at frame " << heard;
        EXPECT_EQ(state.note, block_rows > 5 ? MUSIC_NOTE_KEY_OFF : block_rows > 3 ? 40u : 0u);
    }
}

TEST_F(Sync, SongInfo) {
    XmBuilder b;
    b.channels(6).speed(3).bpm(140).order({0, 1, 1, 0}).restart(2);
    b.pattern(8);
    b.pattern(8);
    b.instrument().sample(XmSample::square8(64));
    b.instrument().sample(XmSample::square8(64));
    b.instrument();
    const auto song = b.build();
    ASSERT_NE(start(song), nullptr);
    MusicSongInfo info{};
    ASSERT_EQ(music_get_song_info(&info), 1);
    EXPECT_EQ(info.channels, 6u);
    EXPECT_EQ(info.orders, 4u);
    EXPECT_EQ(info.patterns, 2u);
    EXPECT_EQ(info.instruments, 3u);
    EXPECT_EQ(info.speed, 3u);
    EXPECT_EQ(info.bpm, 140u);
    EXPECT_EQ(info.restart_position, 2u);
    EXPECT_EQ(music_get_song_info(nullptr), 0);
}

// A device that stops taking sound (its server ended) is told while the song plays, which goes
// on standing; idle, and after a stop, nothing is lost.
TEST_F(Sync, DeviceLostIsToldWhileTheSongPlays) {
    EXPECT_EQ(music_device_lost(), 0);
    auto song = square_song();
    ASSERT_NE(start(song), nullptr);
    EXPECT_EQ(music_device_lost(), 0);
    devtest_set_lost(true);
    EXPECT_EQ(music_device_lost(), 1);
    EXPECT_EQ(music_is_playing(), 1);
    music_stop();
    EXPECT_EQ(music_device_lost(), 0);
}

// The failures of the README's bad-input table, through music_start. (A file cut short
// mostly loads: the bytes missing read as 0.)
TEST_F(Sync, LastErrorTellsWhyAStartFailed) {
    auto good = [] {
        XmBuilder b;
        b.channels(4).order({0});
        b.pattern(4).cell(0, 0, {.note = 49, .instrument = 1});
        b.instrument().sample(XmSample::square8(16));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const std::vector<uint8_t> whole = good().build();
    const Case cases[] = {
        {"65 channels", good().channels(65).build(), "65 channels (1 to 64 allowed)"},
        {"song length 0", good().song_length(0).build(), "song length 0 (1 to 256 allowed)"},
        {"no patterns", good().pattern_count(0).build(), "no patterns"},
        {"17 samples",
         [&] {
             XmBuilder b = good();
             b.instrument().sample_count(17);
             return b.build();
         }(),
         "more than 16 samples in instrument 2"},
        {"a huge sample",
         [&] {
             XmBuilder b = good();
             b.instrument().sample(XmSample::square8(16).length_bytes(0x400000));
             return b.build();
         }(),
         "sample 1 of instrument 2 has 4194304 frames or more"},
        {"not a module", std::vector<uint8_t>(100, 'x'), "not an XM module"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(music_start(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), SOURCE_MEMORY),
                  nullptr)
            << c.name;
        EXPECT_STREQ(music_last_error(), c.reason) << c.name;
    }
    EXPECT_EQ(music_start("/no/such/file.xm", 0, SOURCE_FILE), nullptr);
    EXPECT_STREQ(music_last_error(), "cannot open /no/such/file.xm: No such file or directory");
    devtest_set_available(false);
    EXPECT_EQ(start(whole), nullptr);
    EXPECT_STREQ(music_last_error(), "no sound device");
    devtest_set_available(true);
    ASSERT_NE(start(whole), nullptr);
    EXPECT_STREQ(music_last_error(), "");
}

} // namespace
