// Effects inside whole songs: built with the XM builder, loaded, and stepped tick by tick through
// the sequencer, with every channel's state taken from the trace hook after its voice update.
#include <gtest/gtest.h>

#include <vector>

#include "player/engine/channel.h"
#include "player/engine/effects.h"
#include "player/engine/mixer.h"
#include "player/engine/sequencer.h"
#include "player/song/module.h"
#include "tests/song/song_test.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>

namespace vex {
namespace {

using namespace test;

struct Snap {
    int32_t order, row, tick;
    uint32_t channel;
    int32_t period, volume, panning;
    uint8_t flags;
    uint32_t final_volume;
    const Sample* sample;
};

void record(uint32_t channel, void* user) {
    const MusicChannel& ch = loaded_play().channels[channel];
    static_cast<std::vector<Snap>*>(user)->push_back(
        {loaded_play().song.order, loaded_play().song.row, loaded_play().song.tick, channel,
         ch.period, ch.volume, ch.panning, ch.flags, ch.voice->final_volume, ch.voice->sample});
}

class FxSong : public testing::Test {
  protected:
    void TearDown() override { release_loaded(); }

    // Loads the song and runs `ticks` tick steps; false if the load failed or the song ended.
    bool play(const XmBuilder& b, int ticks, bool no_loop = false) {
        bytes_ = b.build();
        if (!load_memory(bytes_)) {
            return false;
        }
        loaded_play().no_loop = no_loop;
        snaps_.clear();
        loaded_play().trace_hook = record;
        loaded_play().trace_user = &snaps_;
        for (int t = 0; t < ticks; ++t) {
            if (!seq_tick_step(loaded_play())) return false;
        }
        return true;
    }

    std::vector<Snap> channel(uint32_t c) const {
        std::vector<Snap> out;
        for (const Snap& s : snaps_) {
            if (s.channel == c) out.push_back(s);
        }
        return out;
    }

    // (order, row) of each row tick, from channel 0.
    std::vector<std::pair<int32_t, int32_t>> rows() const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const Snap& s : channel(0)) {
            if (s.tick == 0) out.emplace_back(s.order, s.row);
        }
        return out;
    }

    static XmInstrument& square_instrument(XmBuilder& b, uint8_t volume = 48) {
        return b.instrument().sample(XmSample::square8(64).loop_forward(0, 64).volume(volume));
    }

    std::vector<uint8_t> bytes_;
    std::vector<Snap> snaps_;
};

constexpr uint8_t C4 = 49; // note index 48: period 4608 in linear mode

TEST_F(FxSong, JumpAndBreakInOneRow) {
    struct Case {
        const char* name;
        uint32_t jump_channel, break_channel;
        std::pair<int32_t, int32_t> next;
    } cases[] = {
        {"jump first keeps its order, takes the break's row", 0, 3, {5, 16}},
        {"break first: the jump's order and row 0", 3, 0, {5, 0}},
    };
    for (const auto& c : cases) {
        XmBuilder b;
        b.order({0, 0, 0, FX_ARPEGGIO, 0, 0, 0, 0});
        b.pattern(64)
            .cell(0, c.jump_channel, {.effect = FX_POSITION_JUMP, .param = 5})
            .cell(0, c.break_channel, {.effect = FX_PATTERN_BREAK, .param = 0x16});
        ASSERT_TRUE(play(b, 7)) << c.name;
        ASSERT_EQ(rows().size(), 2u) << c.name;
        EXPECT_EQ(rows()[1], c.next) << c.name;
    }
}

// Neither consults no-loop: only the advance past the last row ends a song.
TEST_F(FxSong, JumpsPastTheEndGoToOrderZeroEvenWithNoLoop) {
    struct Case {
        const char* name;
        uint8_t effect, param;
    } cases[] = {
        {"B to the song length", FX_POSITION_JUMP, 2},
        {"B far past it", FX_POSITION_JUMP, 0xC8},
        {"D on the last order", FX_PATTERN_BREAK, 0x00},
    };
    for (const auto& c : cases) {
        XmBuilder b;
        b.order({0, 1});
        b.pattern(1);
        b.pattern(4).cell(0, 0, {.effect = c.effect, .param = c.param});
        ASSERT_TRUE(play(b, 3 * 6, true)) << c.name;
        const auto seen = rows();
        ASSERT_EQ(seen.size(), 3u) << c.name;
        EXPECT_EQ(seen[1], std::make_pair(1, 0)) << c.name;
        EXPECT_EQ(seen[2], std::make_pair(0, 0)) << c.name;
    }
}

TEST_F(FxSong, PatternLoopPlaysTheRowsFourTimes) {
    XmBuilder b;
    b.pattern(8)
        .cell(1, 2, {.effect = FX_EXTENDED, .param = 0x60})
        .cell(3, 2, {.effect = FX_EXTENDED, .param = 0x63});
    ASSERT_TRUE(play(b, 15 * 6));
    std::vector<int32_t> order_of_rows;
    for (const auto& [order, row] : rows()) order_of_rows.push_back(row);
    EXPECT_EQ(order_of_rows, (std::vector<int32_t>{0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5}));
}

TEST_F(FxSong, PatternDelayLength) {
    struct Case {
        const char* name;
        uint8_t first, second; // E parameters in channels 0 and 1
        int ticks;
    } cases[] = {
        {"EE2", 0xE2, 0x00, 18},
        {"EE0 later in the row cancels", 0xE2, 0xE0, 6},
        {"EE0 earlier does not", 0xE0, 0xE2, 18},
    };
    for (const auto& c : cases) {
        XmBuilder b;
        b.pattern(8)
            .cell(0, 0, {.effect = FX_EXTENDED, .param = c.first})
            .cell(0, 1, {.effect = FX_EXTENDED, .param = c.second});
        ASSERT_TRUE(play(b, 30)) << c.name;
        int row0 = 0;
        for (const Snap& s : channel(0)) row0 += s.row == 0;
        EXPECT_EQ(row0, c.ticks) << c.name;
    }
}

// R23 in a row that a pattern delay in another channel stretches to 12 ticks, code 2 each time.
TEST_F(FxSong, RetrigThroughAPatternDelay) {
    XmBuilder b;
    square_instrument(b, 40);
    b.pattern(2)
        .cell(0, 0, {.note = C4, .instrument = 1, .effect = FX_MULTI_RETRIG, .param = 0x23})
        .cell(0, 1, {.effect = FX_EXTENDED, .param = 0xE1});
    ASSERT_TRUE(play(b, 12));
    std::vector<int32_t> starts;
    for (const Snap& s : channel(0)) {
        if (s.tick > 0 && (s.flags & UPDATE_START)) starts.push_back(s.tick);
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{3, 6, 9}));
    EXPECT_EQ(channel(0).back().volume, 34);
}

TEST_F(FxSong, SpeedZeroAndTempo) {
    XmBuilder b;
    b.pattern(8)
        .cell(0, 0, {.effect = FX_SPEED_TEMPO, .param = 0x00})
        .cell(0, 1, {.effect = FX_SPEED_TEMPO, .param = 0x20});
    ASSERT_TRUE(play(b, 4));
    EXPECT_EQ(rows().size(), 4u); // every tick a row tick
    EXPECT_EQ(loaded_play().song.samples_per_tick, 3750u);
}

// G80 doubles the global volume: a channel at 32 plays like one at 64 with the default 64.
// The voice update of a channel before the G in the same row still uses the old value.
TEST_F(FxSong, GlobalVolumeReachesLaterChannelsAtOnce) {
    XmBuilder b;
    square_instrument(b, 64);
    b.pattern(2)
        .cell(0, 0, {.note = C4, .instrument = 1, .volume_column = 0x30})
        .cell(0, 1,
              {.note = C4,
               .instrument = 1,
               .volume_column = 0x30,
               .effect = FX_GLOBAL_VOLUME,
               .param = 0x80})
        .cell(0, 2, {.note = C4, .instrument = 1, .volume_column = 0x30});
    ASSERT_TRUE(play(b, 1));
    EXPECT_EQ(channel(0)[0].final_volume, 63u);
    EXPECT_EQ(channel(1)[0].final_volume, 127u);
    EXPECT_EQ(channel(2)[0].final_volume, 127u);
}

// ED2 starts the note on tick 2 with the sample's volume, then the volume column; until then the
// previous sound plays on untouched. ED0 swallows the note.
TEST_F(FxSong, NoteDelay) {
    XmBuilder b;
    square_instrument(b, 48);
    b.pattern(3)
        .cell(0, 0, {.note = C4, .instrument = 1, .volume_column = 0x20})
        .cell(1, 0,
              {.note = C4 + 12,
               .instrument = 1,
               .volume_column = 0x94,
               .effect = FX_EXTENDED,
               .param = 0xD2})
        .cell(2, 0, {.note = C4 + 24, .instrument = 1, .effect = FX_EXTENDED, .param = 0xD0});
    ASSERT_TRUE(play(b, 18));
    const auto ch = channel(0);
    ASSERT_EQ(ch.size(), 18u);
    // Row 1: ticks 6..11.
    // The voice update itself always asks for the frequency; nothing else is requested.
    for (int t = 6; t < 8; ++t) {
        EXPECT_EQ(ch[t].flags, UPDATE_FREQUENCY) << "tick " << t - 6;
        EXPECT_EQ(ch[t].period, 4608) << "tick " << t - 6;
        EXPECT_EQ(ch[t].volume, 16) << "tick " << t - 6;
    }
    EXPECT_TRUE(ch[8].flags & UPDATE_START);
    EXPECT_EQ(ch[8].period, 4608 - 12 * 64);
    EXPECT_EQ(ch[8].volume, 48 + 4);
    EXPECT_EQ(ch[9].flags, UPDATE_FREQUENCY);
    // Row 2: ED0 never starts; the note of row 1 goes on.
    for (int t = 12; t < 18; ++t) {
        EXPECT_FALSE(ch[t].flags & UPDATE_START) << "tick " << t - 12;
        EXPECT_EQ(ch[t].period, 4608 - 12 * 64) << "tick " << t - 12;
    }
}

// A delay without a note still starts the channel's sample, at its last note's period.
TEST_F(FxSong, NoteDelayWithoutANoteRestartsTheSample) {
    XmBuilder b;
    square_instrument(b, 48);
    b.pattern(2)
        .cell(0, 0, {.note = C4, .instrument = 1})
        .cell(1, 0, {.effect = FX_PORTA_UP, .param = 0x10});
    b.pattern(1).cell(0, 0, {.effect = FX_EXTENDED, .param = 0xD3});
    b.order({0, 1});
    ASSERT_TRUE(play(b, 16));
    const auto ch = channel(0);
    EXPECT_EQ(ch[12].period, 4608 - 5 * 64); // where the portamento left it
    EXPECT_FALSE(ch[14].flags & UPDATE_START);
    EXPECT_EQ(ch[15].tick, 3);
    EXPECT_TRUE(ch[15].flags & UPDATE_START);
    EXPECT_EQ(ch[15].period, 4608);
}

// E5F changes the sample itself: later notes of it get the new finetune, the note in the same
// cell keeps its period.
TEST_F(FxSong, SetFinetuneHoldsForLaterNotes) {
    XmBuilder b;
    square_instrument(b, 48);
    b.pattern(3)
        .cell(0, 0, {.note = C4, .instrument = 1, .effect = FX_EXTENDED, .param = 0x5F})
        .cell(1, 0, {.note = C4, .instrument = 1})
        .cell(2, 1, {.note = C4, .instrument = 1});
    ASSERT_TRUE(play(b, 13));
    EXPECT_EQ(channel(0)[0].period, 4608);
    EXPECT_EQ(channel(0)[6].period, 4608 - 7);
    EXPECT_EQ(channel(1)[12].period, 4608 - 7);
}

// Memories written on one row and read on the next, by a different effect of the same group.
TEST_F(FxSong, MemoriesCarryAcrossRows) {
    XmBuilder b;
    square_instrument(b, 32);
    b.pattern(2)
        .cell(0, 0, {.note = C4, .instrument = 1, .effect = FX_PORTA_UP, .param = 0x02})
        .cell(1, 0, {.effect = FX_PORTA_DOWN, .param = 0x00})
        .cell(0, 1, {.note = C4, .instrument = 1, .effect = FX_TONE_PORTA_VOLSLIDE, .param = 0x20})
        .cell(1, 1, {.effect = FX_VOLUME_SLIDE, .param = 0x00})
        .cell(0, 2, {.note = C4, .instrument = 1, .effect = FX_EXTENDED, .param = 0xA4})
        .cell(1, 2, {.effect = FX_EXTENDED, .param = 0xB0});
    ASSERT_TRUE(play(b, 12));
    EXPECT_EQ(channel(0)[5].period, 4608 - 40);
    EXPECT_EQ(channel(0)[11].period, 4608);
    EXPECT_EQ(channel(1)[5].volume, 42);
    EXPECT_EQ(channel(1)[11].volume, 52);
    EXPECT_EQ(channel(2)[0].volume, 36);
    EXPECT_EQ(channel(2)[6].volume, 40);
}

} // namespace
} // namespace vex
