#include "player/engine/channel.h"
#include "player/engine/effects.h"
#include "player/engine/mixer.h"
#include "player/engine/sequencer.h"
#include "player/song/module.h"
#include "tests/song/song_test.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vex {
namespace {

using namespace test;

using Position = std::pair<int32_t, int32_t>; // order, row

class SequencerTest : public ::testing::Test {
  protected:
    void TearDown() override { release_loaded(); }

    void load(const XmBuilder& b) {
        bytes_ = b.build();
        ASSERT_TRUE(load_memory(bytes_));
    }

    // Plays `rows` whole rows (or up to the end); the position of each and its length in ticks.
    std::vector<Position> play_rows(int rows, std::vector<int>* ticks = nullptr) {
        std::vector<Position> seen;
        while (static_cast<int>(seen.size()) < rows || loaded_play().song.tick != 0) {
            const bool row_tick = loaded_play().song.tick == 0;
            if (!seq_tick_step(loaded_play())) break;
            if (row_tick) {
                seen.emplace_back(loaded_play().song.order, loaded_play().song.row);
                if (ticks) ticks->push_back(0);
            }
            if (ticks) ticks->back() += 1;
        }
        return seen;
    }

    std::vector<uint8_t> bytes_;
};

TEST(SeqTempo, FramesPerTick) {
    const std::pair<uint32_t, uint32_t> cases[] = {{125, 960}, {255, 470}, {32, 3750}, {0, 120000}};
    for (auto [bpm, frames] : cases) {
        EXPECT_EQ(seq_samples_per_tick(48000, bpm), frames) << bpm;
    }
}

TEST_F(SequencerTest, PatternDelayLengthensTheRowAndSpeedZeroPlaysLikeOne) {
    XmBuilder b;
    b.channels(2).speed(6).order({0});
    b.pattern(3).cell(0, 1, {.effect = FX_EXTENDED, .param = 0xE2}); // EE2: two more rows' worth
    load(b);
    std::vector<int> ticks;
    EXPECT_EQ(play_rows(3, &ticks), (std::vector<Position>{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(ticks, (std::vector<int>{18, 6, 6}));

    XmBuilder zero;
    zero.speed(0).order({0});
    zero.pattern(4);
    load(zero);
    ticks.clear();
    play_rows(3, &ticks);
    EXPECT_EQ(ticks, (std::vector<int>{1, 1, 1}));
}

TEST_F(SequencerTest, SongContinuesAtTheRestartPosition) {
    struct Case {
        uint16_t restart;
        std::vector<int32_t> orders;
    };
    const Case cases[] = {
        {3, {0, 1, 2, 3, 4, 3, 4, 3}},
        {5, {0, 1, 2, 3, 4, 0, 1, 2}}, // not below the song length: order 0
    };
    for (const Case& c : cases) {
        XmBuilder b;
        b.speed(1).order({0, 0, 0, FX_ARPEGGIO, 0}).restart(c.restart);
        b.pattern(1);
        load(b);
        std::vector<int32_t> orders;
        for (auto [order, row] : play_rows(8)) orders.push_back(order);
        EXPECT_EQ(orders, c.orders) << "restart " << c.restart;
    }
}

TEST_F(SequencerTest, NoLoopSongEndsWhenItsLastRowBegins) {
    XmBuilder b;
    b.speed(2).order({0, 1});
    b.pattern(2);
    b.pattern(3);
    load(b);
    loaded_play().no_loop = true;
    std::vector<Position> rows = play_rows(100);
    // The last row (order 1, row 2) ends the song at its row tick; it is not counted as played.
    EXPECT_EQ(rows, (std::vector<Position>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    EXPECT_EQ(loaded_play().song.row, 2);
    EXPECT_FALSE(seq_tick_step(loaded_play())); // and stays ended
}

TEST_F(SequencerTest, JumpAndBreakInOneRowInBothChannelOrders) {
    struct Case {
        const char* name;
        uint32_t jump_channel, break_channel;
        Position after;
    };
    const Case cases[] = {
        {"jump then break", 0, 3, {5, 16}},
        {"break then jump", 3, 0, {5, 0}},
    };
    for (const Case& c : cases) {
        XmBuilder b;
        b.channels(4).speed(1).order({0, 0, 0, FX_ARPEGGIO, 0, 0, 0});
        b.pattern(32)
            .cell(0, c.jump_channel, {.effect = FX_POSITION_JUMP, .param = 5})
            .cell(0, c.break_channel, {.effect = FX_PATTERN_BREAK, .param = 0x16});
        load(b);
        EXPECT_EQ(play_rows(2).back(), c.after) << c.name;
    }
}

TEST_F(SequencerTest, ApplicationJumpIsTakenWholeAtTheNextRowTick) {
    XmBuilder b;
    b.speed(2).order({0, 0, 0, 0});
    b.pattern(8).cell(
        0, 0, {.effect = FX_PATTERN_BREAK, .param = 0x05}); // a break the jump must win over
    load(b);
    play_rows(1);
    loaded_play().jump_request = JUMP_PENDING | 2;
    EXPECT_EQ(play_rows(3), (std::vector<Position>{{2, 0}, {3, 5}, {3, 6}}));
    EXPECT_EQ(loaded_play().jump_request, 0u);
}

TEST_F(SequencerTest, RowsWithoutCellsProcessNothing) {
    XmBuilder b;
    b.channels(2).speed(3).order({0, 1, 2});
    b.pattern(4).cell(
        0, 0, {.effect = FX_PATTERN_BREAK, .param = 0x10}); // break to row 10 of a 4-row pattern
    b.pattern(4);
    b.pattern(2).empty(); // packed size 0: no cells at all
    load(b);
    // The trace has a line for every channel on every tick; a channel processed on its tick has
    // its period delta reset before the line, so a mark the line before left there tells one
    // that was not.
    constexpr int32_t MARK = INT32_MIN + 7;
    struct Lines {
        PlayState* play;
        int all = 0, processed = 0;
    } lines{&loaded_play()};
    loaded_play().trace_hook = [](uint32_t channel, void* user) {
        Lines& l = *static_cast<Lines*>(user);
        int32_t& delta = l.play->channels[channel].period_delta;
        ++l.all;
        l.processed += delta != MARK;
        delta = MARK;
    };
    loaded_play().trace_user = &lines;

    std::vector<int> ticks;
    std::vector<Position> rows = play_rows(8, &ticks);
    EXPECT_EQ(rows, (std::vector<Position>{
                        {0, 0}, {1, 10}, {2, 0}, {2, 1}, {0, 0}, {1, 10}, {2, 0}, {2, 1}}));
    EXPECT_EQ(ticks, (std::vector<int>(8, 3))); // rows without cells still take speed ticks
    // Voice updates ran on row (0, 0) only: two channels x three ticks, twice.
    EXPECT_EQ(lines.processed, 2 * 3 * 2);
    EXPECT_EQ(lines.all, 2 * 3 * 8);
}

TEST_F(SequencerTest, SongWithoutInstrumentsPlaysTheSilentSample) {
    XmBuilder b;
    b.speed(1).order({0});
    b.pattern(2).cell(0, 0, {.note = 49, .instrument = 1}).cell(1, 0, {.note = NOTE_KEY_OFF});
    load(b);
    ASSERT_EQ(loaded_module().instrument_count & 0xFF, 0);
    play_rows(2);
    const MusicChannel& ch = loaded_play().channels[0];
    const SeqLookup found = seq_lookup(loaded_play(), ch);
    EXPECT_EQ(found.sample, &SILENT_SAMPLE);
    ASSERT_NE(found.instrument, nullptr);
    EXPECT_EQ(found.instrument->fadeout, 0);
    EXPECT_EQ(ch.released, 1);
    int32_t mix[32] = {};
    mix_voices(loaded_play(), mix, 16); // the silent sample stops at once
    EXPECT_EQ(ch.voice->sample, nullptr);
}

TEST_F(SequencerTest, CellsTakeNoteInstrumentAndStartAsTheirColumnsSay) {
    XmBuilder b;
    b.channels(1).speed(1).order({0});
    b.pattern(6)
        .cell(0, 0, {.note = 49, .instrument = 1, .volume_column = 0x20}) // volume 16
        .cell(1, 0, {.instrument = 1}) // instrument without a note
        .cell(2, 0, {.note = 61, .instrument = 2, .volume_column = 0xF3}) // tone portamento
        .cell(3, 0, {.note = NOTE_KEY_OFF, .instrument = 1})              // key-off + instrument
        .cell(4, 0, {.effect = FX_TREMOLO});                              // tremolo, row 5 empty
    b.instrument().sample(XmSample::square8(64).loop_forward(0, 64).volume(48));
    b.instrument().sample(XmSample::square8(64).loop_forward(0, 64).volume(20));
    load(b);
    MusicChannel& ch = loaded_play().channels[0];

    play_rows(1);
    EXPECT_EQ(ch.volume, 16);
    EXPECT_EQ(ch.period, 4608);
    EXPECT_NE(ch.flags & UPDATE_START, 0);

    play_rows(1);
    EXPECT_EQ(ch.volume, 48); // reset from the current note's sample
    EXPECT_EQ(ch.flags & UPDATE_START, 0);

    play_rows(1);
    EXPECT_EQ(ch.note, 48); // a tone-portamento cell keeps note, instrument and period
    EXPECT_EQ(ch.instrument, 0);
    EXPECT_EQ(ch.period, 4608);
    EXPECT_EQ(ch.note_period, 4608 - 12 * 64);
    EXPECT_EQ(ch.porta_target, 4608 - 12 * 64);
    EXPECT_EQ(ch.flags & UPDATE_START, 0);

    play_rows(1);
    EXPECT_EQ(ch.released, 1); // the instrument's reset comes first, then the key-off
    EXPECT_EQ(ch.fade_volume, 65536);
    EXPECT_EQ(ch.vol_env_value, 0);

    // A tremolo's last offset stays in the volume once another effect follows it.
    ch.volume = 40;
    ch.volume_delta = -10;
    play_rows(1); // tremolo again: the offset is the tremolo's own
    EXPECT_EQ(ch.volume, 40);
    ch.volume_delta = -10;
    play_rows(1); // empty row
    EXPECT_EQ(ch.volume, 30);
    EXPECT_EQ(ch.last_effect, FX_ARPEGGIO);
}

} // namespace
} // namespace vex
