// Effect, extended and volume-column commands on one channel, through the sequencer's own row and
// tick processing.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/channel_rig.h"

namespace vex {
namespace {

using test::ChannelRig;

constexpr uint8_t C4 = 49;          // note index 48
// Linear periods fall by 64 per semitone from 7680: 7680 - 48 x 64 = 4608.
constexpr int32_t C4_PERIOD = 4608; // in linear mode

// The channel fields a case starts from; the rest is zero.
struct Start {
    // note_period is the target a tone portamento slides period towards when the cell has no note
    // of its own.
    int32_t period = 0, volume = 0, panning = 0, note_period = 0;
    // In wave_control the low nibble selects the vibrato's wave and the high nibble the tremolo's,
    // so 0x20 changes the tremolo alone.
    uint8_t wave_control = 0, tremor_count = 0;
};

// Call this before the first row only. It overwrites the fields below, so calling it between two
// rows would wipe state that the second row is meant to find.
void prepare(ChannelRig& rig, const Cell& cell, const Start& s) {
    rig.cell = cell;
    rig.channel.period = s.period;
    rig.channel.volume = s.volume;
    rig.channel.panning = s.panning;
    rig.channel.note_period = s.note_period;
    rig.channel.wave_control = s.wave_control;
    rig.channel.tremor_count = s.tremor_count;
}

enum class Field { period, period_delta, volume, volume_delta, panning, global_volume };

// The global volume belongs to the song and not to the channel, which is why the rig comes along
// with the channel that a run hands to its callback.
int32_t read(const ChannelRig& rig, const MusicChannel& c, Field f) {
    switch (f) {
    case Field::period: return c.period;
    case Field::period_delta: return c.period_delta;
    case Field::volume: return c.volume;
    case Field::volume_delta: return c.volume_delta;
    case Field::panning: return c.panning;
    case Field::global_volume: return rig.song.global_volume;
    }
    // Reached only by a value outside the enumeration; the switch returns for each named field.
    return 0;
}

// GoogleTest accepts only letters, digits and underscores in a parameter name. "EC3 cuts on tick
// 3" becomes "EC3_cuts_on_tick_3". Two names in one table must still differ after this, or the
// suite cannot register them.
std::string test_name(const char* text) {
    std::string name = text;
    for (char& ch : name) {
        // The cast keeps a negative char out of isalnum, where it would be undefined behaviour.
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

// A field after each tick of one row, the row tick first.
struct TraceCase {
    const char* name;
    Cell cell;
    Start start;
    Field field;
    // The length also sets how many ticks the row runs, so a longer list tests a longer row.
    std::vector<int32_t> expect; // one per tick
};

using F = Field;
// Period slides move by four times the parameter on ticks after the row tick: 104 takes 30 to 14,
// and the next step, -2, becomes 1. Volume-column slides act on the row tick too, so 65 turns 64
// into 59 at once. Volume column F4 means speed 4 x 16 = 64, or 256 per tick: 2000, 1744, 1488,
// 1232, then 1000, because 976 would overshoot. T21 sounds for 2 + 1 ticks and is silent for 1 +
// 1. The negative half of a wave lands one lower: 21 against -22, and 31 against -32.
const TraceCase TRACE_CASES[] = {
    {"vibrato from position 0",
     {0, 0, 0, FX_VIBRATO, 0x8F},
     {},
     F::period_delta,
     {0, 21, 29, 21, 0, -22}},
    {"square tremolo",
     {0, 0, 0, FX_TREMOLO, 0x88},
     {.wave_control = 0x20},
     F::volume_delta,
     {0, 31, 31, 31, 31, -32}},
    {"ramp vibrato",
     {0, 0, 0, FX_VIBRATO, 0x88},
     {.wave_control = 1},
     F::period_delta,
     {15, 11, 7}},
    {"arpeggio, linear",
     {0, 0, 0, FX_ARPEGGIO, 0x37},
     {},
     F::period_delta,
     {0, 192, 448, 0, 192, 448}},
    // On tick mod 3 = 0 the arpeggio keeps the offset the volume-column vibrato left.
    {"arpeggio keeps a vibrato offset",
     {0, 0, 0xB8, FX_ARPEGGIO, 0x37},
     {.wave_control = 2},
     F::period_delta,
     {0, 192, 448, 15, 192, 448}},
    {"portamento up stops at 1",
     {0, 0, 0, FX_PORTA_UP, 0x04},
     {.period = 30},
     F::period,
     {30, 14, 1, 1, 1, 1}},
    {"portamento down has no limit",
     {0, 0, 0, FX_PORTA_DOWN, 0x10},
     {.period = 7000},
     F::period,
     {7000, 7064, 7128}},
    {"tone portamento down onto the target",
     {0, 0, 0, FX_TONE_PORTA, 0x05},
     {.period = 1000, .note_period = 960},
     F::period,
     {1000, 980, 960, 960, 960, 960}},
    {"tone portamento up onto the target",
     {0, 0, 0, FX_TONE_PORTA, 0x04},
     {.period = 900, .note_period = 930},
     F::period,
     {900, 916, 930, 930}},
    {"A05 lowers by 25",
     {0, 0, 0, FX_VOLUME_SLIDE, 0x05},
     {.volume = 40},
     F::volume,
     {40, 35, 30, 25, 20, 15}},
    {"T21 tremor cycle",
     {0, 0, 0, FX_TREMOR, 0x21},
     {.volume = 40},
     F::volume_delta,
     {0, 0, 0, -40, -40, 0, 0, 0, -40, -40, 0, 0}},
    {"panning slide clamps at 255",
     {0, 0, 0, FX_PANNING_SLIDE, 0x40},
     {.panning = 250},
     F::panning,
     {250, 254, 255, 255}},
    {"panning slide clamps at 0",
     {0, 0, 0, FX_PANNING_SLIDE, 0x05},
     {.panning = 8},
     F::panning,
     {8, 3, 0, 0}},
    {"global volume slide",
     {0, 0, 0, FX_GLOBAL_SLIDE, 0x02},
     {},
     F::global_volume,
     {64, 62, 60, 58}},
    {"EC3 cuts on tick 3",
     {0, 0, 0, FX_EXTENDED, 0xC3},
     {.volume = 40},
     F::volume,
     {40, 40, 40, 0, 0, 0}},
    {"EC0 never cuts", {0, 0, 0, FX_EXTENDED, 0xC0}, {.volume = 40}, F::volume, {40, 40, 40}},
    {"volume column 65 lowers by 30",
     {0, 0, 0x65, FX_ARPEGGIO, 0},
     {.volume = 64},
     F::volume,
     {59, 54, 49, 44, 39, 34}},
    {"volume column 73 raises on every tick",
     {0, 0, 0x73, FX_ARPEGGIO, 0},
     {.volume = 64},
     F::volume,
     {67, 70, 73}},
    {"volume column fine slide only at the row",
     {0, 0, 0x83, FX_ARPEGGIO, 0},
     {.volume = 64},
     F::volume,
     {61, 61, 61}},
    {"volume column C8", {0, 0, 0xC8, FX_ARPEGGIO, 0}, {}, F::panning, {128, 128}},
    {"volume column D3 goes below 0",
     {0, 0, 0xD3, FX_ARPEGGIO, 0},
     {.panning = 10},
     F::panning,
     {7, 4, 1, -2, -5, -8}},
    {"volume column E3 goes above 255",
     {0, 0, 0xE3, FX_ARPEGGIO, 0},
     {.panning = 252},
     F::panning,
     {255, 258, 261}},
    {"volume column tone portamento",
     {0, 0, 0xF4, FX_ARPEGGIO, 0},
     {.period = 2000, .note_period = 1000},
     F::period,
     {2000, 1744, 1488, 1232, 1000, 1000}},
};

class FxTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(FxTrace, FieldPerTick) {
    const TraceCase& c = GetParam();
    ChannelRig rig;
    prepare(rig, c.cell, c.start);
    // The callback runs after each tick and its results come back in order, so element 0 is the
    // row tick. It captures the rig by reference to see the song's current global volume.
    const auto seen = rig.run(static_cast<int32_t>(c.expect.size()),
                              [&](const MusicChannel& ch) { return read(rig, ch, c.field); });
    EXPECT_EQ(seen, c.expect);
}

INSTANTIATE_TEST_SUITE_P(Effects, FxTrace, testing::ValuesIn(TRACE_CASES),
                         [](const auto& info) { return test_name(info.param.name); });

// Two rows of 6 ticks one after the other: the second relies on a memory the first wrote.
struct MemoryCase {
    const char* name;
    // Both cells play on the same channel; the second mostly has a zero parameter, which asks for
    // the remembered one.
    Cell first, second;
    Start start;
    Field field;
    // Values after the last tick of each row. A slide that skips the row tick moves 5 times in a
    // row of 6.
    int32_t after_first, after_second;
};

// 103 lowers the period by 3 x 4 x 5 = 60, to 940, and 200 adds the same 60 back: the speed is
// shared, the direction is not. Volume slides remember the direction as well: EB0 after EA3 raises
// again, 20 to 23 to 26. E1 and E2 keep separate memories, so E20 after E13 leaves 88. In the 700
// case the wave takes 8 ticks and moves on 5 of each row: the first row ends in the negative half
// at -32, the second back in the positive half at 31. A lost speed or depth would not give that.
const MemoryCase MEMORY_CASES[] = {
    {"2 00 slides with the speed of 1xx",
     {0, 0, 0, FX_PORTA_UP, 0x03},
     {0, 0, 0, FX_PORTA_DOWN, 0x00},
     {.period = 1000},
     F::period,
     940,
     1000},
    {"A00 continues 5xy",
     {0, 0, 0, FX_TONE_PORTA_VOLSLIDE, 0x03},
     {0, 0, 0, FX_VOLUME_SLIDE, 0x00},
     {.volume = 64},
     F::volume,
     49,
     34},
    {"600 continues 5xy",
     {0, 0, 0, FX_TONE_PORTA_VOLSLIDE, 0x03},
     {0, 0, 0, FX_VIBRATO_VOLSLIDE, 0x00},
     {.volume = 64},
     F::volume,
     49,
     34},
    {"500 continues Axy",
     {0, 0, 0, FX_VOLUME_SLIDE, 0x20},
     {0, 0, 0, FX_TONE_PORTA_VOLSLIDE, 0x00},
     {.volume = 10},
     F::volume,
     20,
     30},
    {"EB0 repeats EA",
     {0, 0, 0, FX_EXTENDED, 0xA3},
     {0, 0, 0, FX_EXTENDED, 0xB0},
     {.volume = 20},
     F::volume,
     23,
     26},
    {"EA0 repeats EB",
     {0, 0, 0, FX_EXTENDED, 0xB2},
     {0, 0, 0, FX_EXTENDED, 0xA0},
     {.volume = 20},
     F::volume,
     18,
     16},
    {"E10 repeats E1",
     {0, 0, 0, FX_EXTENDED, 0x13},
     {0, 0, 0, FX_EXTENDED, 0x10},
     {.period = 100},
     F::period,
     88,
     76},
    {"E20 does not use E1's memory",
     {0, 0, 0, FX_EXTENDED, 0x13},
     {0, 0, 0, FX_EXTENDED, 0x20},
     {.period = 100},
     F::period,
     88,
     88},
    {"X10 repeats X1",
     {0, 0, 0, FX_XFINE_PORTA, 0x12},
     {0, 0, 0, FX_XFINE_PORTA, 0x10},
     {.period = 100},
     F::period,
     98,
     96},
    {"X20 does not use X1's memory",
     {0, 0, 0, FX_XFINE_PORTA, 0x12},
     {0, 0, 0, FX_XFINE_PORTA, 0x20},
     {.period = 100},
     F::period,
     98,
     98},
    {"H00 continues Hxy",
     {0, 0, 0, FX_GLOBAL_SLIDE, 0x20},
     {0, 0, 0, FX_GLOBAL_SLIDE, 0x00},
     {},
     F::global_volume,
     74,
     84},
    {"P00 continues Pxy",
     {0, 0, 0, FX_PANNING_SLIDE, 0x02},
     {0, 0, 0, FX_PANNING_SLIDE, 0x00},
     {.panning = 100},
     F::panning,
     90,
     80},
    {"R00 keeps the retrig",
     {0, 0, 0, FX_MULTI_RETRIG, 0x93},
     {0, 0, 0, FX_MULTI_RETRIG, 0x00},
     {.volume = 10},
     F::volume,
     11,
     12},
    {"700 keeps speed and depth",
     {0, 0, 0, FX_TREMOLO, 0x88},
     {0, 0, 0, FX_TREMOLO, 0x00},
     {.wave_control = 0x20},
     F::volume_delta,
     -32,
     31},
};

class FxMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(FxMemory, SecondRowUsesIt) {
    const MemoryCase& c = GetParam();
    ChannelRig rig;
    prepare(rig, c.first, c.start);
    auto field = [&](const MusicChannel& ch) { return read(rig, ch, c.field); };
    // The returned trace is not needed, only the state the row leaves. Checking that state before
    // the second row tells a wrong first command from a lost memory.
    rig.run(6, field);
    EXPECT_EQ(field(rig.channel), c.after_first);
    rig.cell = c.second;
    // The rig is the same one, so whatever the first row remembered is still there; only the cell
    // has changed.
    rig.run(6, field);
    EXPECT_EQ(field(rig.channel), c.after_second);
}

INSTANTIATE_TEST_SUITE_P(Effects, FxMemory, testing::ValuesIn(MEMORY_CASES),
                         [](const auto& info) { return test_name(info.param.name); });

// In Amiga mode the arpeggio's offset is the difference of two note periods.
TEST(FxArpeggio, AmigaOffsetIsAPeriodDifference) {
    ChannelRig rig;
    // Clearing the flags takes the linear-frequency bit away, which selects Amiga periods.
    rig.module.flags = 0;
    rig.channel.real_note = 48;
    // The high nibble is 12 semitones, used on tick 1; the low nibble is 0, so tick 2 returns to
    // the plain note.
    rig.cell = {0, 0, 0, FX_ARPEGGIO, 0xC0};
    const auto seen = rig.run(3, [](const MusicChannel& ch) { return ch.period_delta; });
    // Notes 48 and 60 have the periods 1712 and 856. An octave up halves the period, so the offset
    // is -856, where linear mode would give a fixed 64 per semitone.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 856 - 1712, 0}));
}

// Ticks that ask for a start, and the volume the row leaves.
TEST(FxRetrigger, StartTicks) {
    // In Rxy the low nibble is the interval and the high nibble the volume change at each start.
    // R23 over 12 ticks starts on 3, 6 and 9 and lowers by 2 each time: 40 - 6 = 34. R25 fits one
    // start into 6 ticks and ends at 38. A zero interval or delay, as in E90 and ED0, gives no
    // start at all.
    struct Case {
        const char* name;
        Cell cell;
        int32_t ticks;
        std::vector<int32_t> starts;
        int32_t volume;
    } cases[] = {
        {"R25", {0, 0, 0, FX_MULTI_RETRIG, 0x25}, 6, {5}, 38},
        {"R23 in a 12-tick row", {0, 0, 0, FX_MULTI_RETRIG, 0x23}, 12, {3, 6, 9}, 34},
        {"R03 keeps the volume", {0, 0, 0, FX_MULTI_RETRIG, 0x03}, 6, {3}, 40},
        {"E93", {0, 0, 0, FX_EXTENDED, 0x93}, 6, {3}, 40},
        {"E90", {0, 0, 0, FX_EXTENDED, 0x90}, 6, {}, 40},
        {"ED2", {0, 0, 0, FX_EXTENDED, 0xD2}, 6, {2}, 40},
        {"ED0", {0, 0, 0, FX_EXTENDED, 0xD0}, 6, {}, 40},
    };
    for (const auto& c : cases) {
        // Each case gets its own rig, because effect memories and tick counters would otherwise
        // leak into the next one.
        ChannelRig rig;
        rig.cell = c.cell;
        rig.channel.volume = 40;
        // Equal to the channel's volume, so a start that reloads the sample's volume also leaves
        // 40, and any other result comes from the retrigger's volume change.
        rig.sample.volume = 40;
        std::vector<int32_t> starts;
        int32_t t = 0;
        // One value per tick: zero without a start request, the flag's bit with one.
        for (int32_t start : rig.run(c.ticks, [](const MusicChannel& ch) {
                 return static_cast<int32_t>(ch.flags & UPDATE_START);
             })) {
            if (start) starts.push_back(t);
            // Counts ticks without a start too, so that t stays the tick number within the row.
            ++t;
        }
        EXPECT_EQ(starts, c.starts) << c.name;
        EXPECT_EQ(rig.channel.volume, c.volume) << c.name;
    }
}

// Settings made once at the row tick.
TEST(FxRowSettings, FieldsAfterTheRowTick) {
    // The enumerators index the got array below, so both lists must keep the same order; a new
    // field goes into both at the same place.
    enum class Out {
        panning,
        volume,
        wave_control,
        vibrato_speed,
        porta_speed,
        porta_target,
        finetune,
        speed,
        samples_per_tick,
        global_volume,
        pattern_delay
    };
    // E87 gives 7 x 16 = 112. F1F is still a speed, while F20 is a tempo of 32: 120000 / 32 = 3750
    // samples per tick. E42 and E71 each replace one nibble of 0x33, giving 0x32 and 0x13. EE2
    // delays by two rows of 6 ticks, so 12. In the volume column 0x10 to 0x50 set the volume 0 to
    // 64, and 0x51 falls just outside.
    struct Case {
        const char* name;
        Cell cell;
        Out out;
        int32_t expect;
    } cases[] = {
        {"8xx", {0, 0, 0, FX_SET_PANNING, 0xC0}, Out::panning, 0xC0},
        {"Cxx has no limit at 64", {0, 0, 0, FX_SET_VOLUME, 0x80}, Out::volume, 0x80},
        {"F00", {0, 0, 0, FX_SPEED_TEMPO, 0x00}, Out::speed, 0},
        {"F1F", {0, 0, 0, FX_SPEED_TEMPO, 0x1F}, Out::speed, 31},
        {"F20 is a tempo", {0, 0, 0, FX_SPEED_TEMPO, 0x20}, Out::samples_per_tick, 3750},
        {"G80", {0, 0, 0, FX_GLOBAL_VOLUME, 0x80}, Out::global_volume, 128},
        {"E87", {0, 0, 0, FX_EXTENDED, 0x87}, Out::panning, 112},
        {"E42 keeps the tremolo nibble", {0, 0, 0, FX_EXTENDED, 0x42}, Out::wave_control, 0x32},
        {"E71 keeps the vibrato nibble", {0, 0, 0, FX_EXTENDED, 0x71}, Out::wave_control, 0x13},
        {"E5F", {0, 0, 0, FX_EXTENDED, 0x5F}, Out::finetune, 15},
        {"EE2", {0, 0, 0, FX_EXTENDED, 0xE2}, Out::pattern_delay, 12},
        {"E3 does nothing", {0, 0, 0, FX_EXTENDED, 0x3F}, Out::wave_control, 0x33},
        {"volume column 50", {0, 0, 0x50, FX_ARPEGGIO, 0}, Out::volume, 64},
        {"volume column 10", {0, 0, 0x10, FX_ARPEGGIO, 0}, Out::volume, 0},
        {"volume column 51 does nothing", {0, 0, 0x51, FX_ARPEGGIO, 0}, Out::volume, 33},
        {"volume column A5", {0, 0, 0xA5, FX_ARPEGGIO, 0}, Out::vibrato_speed, 5},
        {"volume column F3 sets the speed x 16",
         {0, 0, 0xF3, FX_ARPEGGIO, 0},
         Out::porta_speed,
         48},
        {"volume column F0 keeps the speed", {0, 0, 0xF0, FX_ARPEGGIO, 0}, Out::porta_speed, 7},
        {"3xx aims at the note period", {0, 0, 0, FX_TONE_PORTA, 0x00}, Out::porta_target, 1234},
    };
    for (const auto& c : cases) {
        ChannelRig rig;
        rig.cell = c.cell;
        // The start values are nonzero and unlike the results the setting cases expect, so a
        // command that should do nothing is caught when it writes a zero or a default.
        rig.channel.volume = 33;
        rig.channel.wave_control = 0x33;
        rig.channel.porta_speed = 7;
        // The cell of the 3xx case has no note, so its target can only come from here.
        rig.channel.note_period = 1234;
        rig.row();
        // Reads all the fields once after the row tick; the case then picks the one it is about.
        const int32_t got[] = {rig.channel.panning,
                               rig.channel.volume,
                               rig.channel.wave_control,
                               rig.channel.vibrato_speed,
                               rig.channel.porta_speed,
                               rig.channel.porta_target,
                               rig.finetunes[1],
                               rig.song.speed,
                               static_cast<int32_t>(rig.song.samples_per_tick),
                               rig.song.global_volume,
                               rig.song.pattern_delay};
        EXPECT_EQ(got[static_cast<int>(c.out)], c.expect) << c.name;
    }
}

// A note in a tone-portamento cell sets the target only.
TEST(FxTonePorta, WithdrawsTheStart) {
    // The three ways to ask for a tone portamento: 3xx, 5xy, and F in the volume column with an
    // otherwise empty effect.
    const Cell cells[] = {
        {C4, 0, 0, FX_TONE_PORTA, 0x10},
        {C4, 0, 0, FX_TONE_PORTA_VOLSLIDE, 0x10},
        {C4, 0, 0xF1, FX_ARPEGGIO, 0},
    };
    for (const Cell& cell : cells) {
        ChannelRig rig;
        // Far from the note's own 4608, so a period that jumped to the new note instead of waiting
        // for the slide would show.
        rig.channel.period = 1000;
        rig.cell = cell;
        rig.row();
        const std::string at =
            std::to_string(cell.effect) + "/" + std::to_string(cell.volume_column);
        // An exact comparison: the row may still ask for a volume update, but neither a start nor
        // a period change may come with it.
        EXPECT_EQ(rig.requests(), UPDATE_VOLUME) << at;
        EXPECT_EQ(rig.channel.voice->sample, nullptr) << at;
        EXPECT_EQ(rig.channel.period, 1000) << at;
        // The note is not lost: it becomes the slide's target.
        EXPECT_EQ(rig.channel.porta_target, C4_PERIOD) << at;
    }
}

TEST(FxSampleOffset, InsideTheLoopSetsTheStartOffset) {
    ChannelRig rig;
    rig.sample.length = 4096;
    // The loop ends at 1000 + 2000 = 3000. The parameter counts blocks of 256 frames, so 0x0B
    // gives 2816, which is still before that end.
    rig.sample.loop_start = 1000;
    rig.sample.loop_length = 2000;
    rig.cell = {C4, 0, 0, FX_SAMPLE_OFFSET, 0x0B};
    rig.row();
    EXPECT_TRUE(rig.requests() & UPDATE_START);
    EXPECT_EQ(rig.channel.voice->position, 0x0B00u); // the start takes the offset
    // The start consumes the offset. Left in place, it would also shift a later note that has no
    // offset command.
    EXPECT_EQ(rig.channel.voice->start_offset, 0u);

    // 900 reuses the memory; the new note starts on the pair's other voice.
    rig.cell = {C4, 0, 0, FX_SAMPLE_OFFSET, 0x00};
    // A parameter of 0 must give 2816 again, not the beginning of the sample.
    rig.row();
    EXPECT_EQ(rig.channel.voice, &rig.voices[1]);
    EXPECT_EQ(rig.channel.voice->position, 0x0B00u);
}

TEST(FxSampleOffset, AtTheLoopEndDropsTheNote) {
    ChannelRig rig;
    rig.sample.length = 4096;
    rig.sample.loop_start = 1000;
    rig.sample.loop_length = 2000;
    // A leftover offset, there to show that the dropped note clears it as well.
    rig.voices[0].start_offset = 77;
    // 3000 / 256 + 1 = 12, and 12 x 256 = 3072 is the first offset past the loop end. It is still
    // inside the 4096 frames of the sample, so the loop end is the limit here and not the length.
    rig.cell = {C4, 0, 0, FX_SAMPLE_OFFSET, 3000 / 256 + 1};
    rig.row();
    EXPECT_EQ(rig.voices[0].start_offset, 0u);
    EXPECT_FALSE(rig.requests() & UPDATE_START);
    EXPECT_EQ(rig.channel.voice->sample, nullptr);
}

// Lxx over an envelope (0,64) (10,32) (30,0), after the row's envelope step (which finds the
// position 99 past every point and only counts it on).
TEST(FxEnvelopePosition, SetsPositionValueAndPoint) {
    // Between points the value is interpolated: position 5 gives 64 - 32 x 5 / 10 = 48, and
    // position 20 gives 32 - 32 x 10 / 20 = 16. The point is the one that ends the current
    // segment, so position 10 still reports point 1. From 31 on, the last value is taken and the
    // envelope is done; the point stays at 7, and the position is the 99 from below, counted on to
    // 100. With the envelope off, all four fields stay as they were, the position included.
    struct Case {
        uint8_t xx;
        uint8_t flags;
        int32_t value, point, pos;
        uint8_t done;
    } cases[] = {
        {0, ENV_ON, 64, 1, 0, 0},    {5, ENV_ON, 48, 1, 5, 0},  {10, ENV_ON, 32, 1, 10, 0},
        {20, ENV_ON, 16, 2, 20, 0},  {30, ENV_ON, 0, 2, 30, 0}, {31, ENV_ON, 0, 7, 100, 1},
        {200, ENV_ON, 0, 7, 100, 1}, {5, 0, 50, 7, 99, 0},
    };
    for (const auto& c : cases) {
        ChannelRig rig;
        rig.instrument.volume_point_count = 3;
        rig.instrument.volume_envelope[0] = {0, 64};
        rig.instrument.volume_envelope[1] = {10, 32};
        rig.instrument.volume_envelope[2] = {30, 0};
        rig.instrument.volume_envelope_flags = c.flags;
        // None of these three seeds is a result that a position inside the envelope could give, so
        // an untouched field is easy to tell from a written one.
        rig.channel.vol_env_value = 50;
        rig.channel.vol_env_point = 7;
        rig.channel.vol_env_pos = 99;
        rig.cell = {0, 0, 0, FX_ENVELOPE_POSITION, c.xx};
        rig.row();
        const std::string at = "L" + std::to_string(c.xx) + " flags " + std::to_string(c.flags);
        EXPECT_EQ(rig.channel.vol_env_value, c.value) << at;
        EXPECT_EQ(rig.channel.vol_env_point, c.point) << at;
        EXPECT_EQ(rig.channel.vol_env_pos, c.pos) << at;
        EXPECT_EQ(rig.channel.vol_env_done, c.done) << at;
    }
}

// Past the last point the envelope holds that point's value and stops.
TEST(FxEnvelopePosition, PastTheLastPointHoldsItsValue) {
    ChannelRig rig;
    rig.instrument.volume_point_count = 2;
    rig.instrument.volume_envelope[0] = {0, 10};
    // The last value is 40 and not 0, which tells holding the last point from simply falling
    // silent.
    rig.instrument.volume_envelope[1] = {4, 40};
    rig.instrument.volume_envelope_flags = ENV_ON;
    // One past the last point's position, 4: the smallest parameter that counts as beyond the
    // envelope.
    rig.cell = {0, 0, 0, FX_ENVELOPE_POSITION, 5};
    rig.row();
    EXPECT_EQ(rig.channel.vol_env_value, 40);
    EXPECT_EQ(rig.channel.vol_env_done, 1);
}

// ED keeps the old sound at the row tick and starts the note on tick y.
TEST(FxNoteDelay, StartsOnTickY) {
    ChannelRig rig;
    // Differs from the channel's 20, so the volume shows whether the note has started.
    rig.sample.volume = 48;
    rig.channel.period = 1500;
    rig.channel.volume = 20;
    rig.channel.panning = 60;
    rig.channel.wave_control = 0x40; // the tremolo keeps its position, the vibrato restarts
    rig.channel.vibrato_pos = 9;
    rig.channel.tremolo_pos = 9;
    // An almost finished fade-out and a released key: both must be reset by the delayed start, or
    // the new note would be close to silent.
    rig.channel.fade_volume = 100;
    rig.channel.released = 1;
    // The 0x74 in the volume column would raise the volume by 4 at the row tick; the delay has to
    // hold that back together with the note.
    rig.cell = {C4, 0, 0x74, FX_EXTENDED, 0xD2};
    rig.row();
    // The volume column's change is undone and nothing is requested.
    EXPECT_EQ(rig.requests(), 0);
    EXPECT_EQ(rig.channel.volume, 20);
    EXPECT_EQ(rig.channel.period, 1500);
    EXPECT_EQ(rig.channel.panning, 60);

    // Replaces the period that the row derived from the note. The 900 expected after tick 2 proves
    // that the start reads note_period when it happens and not at the row tick.
    rig.channel.note_period = 900;
    rig.tick();
    EXPECT_EQ(rig.requests(), 0); // the volume column's slide and the fade-out asked; held back
    // Tick 1 is still before the delay of 2, so the voice has no sample yet.
    EXPECT_EQ(rig.channel.voice->sample, nullptr);
    rig.tick();
    EXPECT_EQ(rig.requests(), UPDATE_START | UPDATE_VOLUME);
    EXPECT_EQ(rig.channel.voice->sample, &rig.sample);
    EXPECT_EQ(rig.channel.period, 900);
    EXPECT_EQ(rig.channel.volume, 48 + 4); // the sample's volume, then the volume column's row step
    EXPECT_EQ(rig.channel.panning, 60);
    // Full fade volume, from the 100 set above.
    EXPECT_EQ(rig.channel.fade_volume, 65536);
    EXPECT_EQ(rig.channel.vol_env_value, 0); // the key-off left 0 without a volume envelope
    EXPECT_EQ(rig.channel.released, 0);
    EXPECT_EQ(rig.channel.vibrato_pos, 0);
    EXPECT_EQ(rig.channel.tremolo_pos, 9);
    rig.tick();
    // The requests belong to tick 2 alone; the tick after it must not start the note again.
    EXPECT_EQ(rig.requests(), 0);
}

// The delayed start takes the volume envelope to 64, or to 0 from a value below 10.
TEST(FxNoteDelay, EnvelopeValueAtTheStart) {
    // 9 and 10 are the two sides of the threshold; 64 shows that a full envelope stays full.
    const std::pair<int32_t, int32_t> cases[] = {{9, 0}, {10, 64}, {64, 64}};
    for (auto [before, after] : cases) {
        ChannelRig rig;
        rig.channel.vol_env_value = before;
        // A delay of 1 puts the start on the first tick after the row, so one tick call is enough.
        rig.cell = {C4, 0, 0, FX_EXTENDED, 0xD1};
        rig.row();
        rig.tick();
        EXPECT_EQ(rig.channel.vol_env_value, after) << before;
    }
}

// Hostile songs push unclamped values to the 32-bit limits: they wrap (no UB under UBSan).
TEST(FxWrap, UnboundedValuesWrapAt32Bits) {
    // Each expected value is the 32-bit sum wrapped round. Volume column 7F adds 15 to INT32_MAX
    // and gives INT32_MIN + 14; doubling INT32_MAX gives -2; negating INT32_MIN gives INT32_MIN
    // again. Portamento down adds 255 x 4 = 1020 to INT32_MAX - 10, which turns negative and is
    // then raised to 1. In the tone portamento, target minus period would itself wrap to -1, so
    // the expected step upwards also checks that the direction is chosen correctly.
    struct Case {
        const char* name;
        Cell cell;
        Start start;
        // 0 for commands that act at the row tick, 1 for those whose first step comes on the tick
        // after it.
        int32_t ticks; // after the row tick
        Field field;
        int32_t expect;
    } cases[] = {
        {"portamento down past the top wraps, then stops at 1",
         {0, 0, 0, FX_PORTA_DOWN, 0xFF},
         {.period = INT32_MAX - 10},
         1,
         F::period,
         1},
        {"volume column slide up",
         {0, 0, 0x7F, FX_ARPEGGIO, 0},
         {.volume = INT32_MAX},
         0,
         F::volume,
         INT32_MIN + 14},
        {"volume column panning slide left",
         {0, 0, 0xD1, FX_ARPEGGIO, 0},
         {.panning = INT32_MIN},
         0,
         F::panning,
         INT32_MAX},
        {"tremor silencing the lowest volume",
         {0, 0, 0, FX_TREMOR, 0x00},
         {.volume = INT32_MIN, .tremor_count = 1},
         0,
         F::volume_delta,
         INT32_MIN},
        {"retrig doubling",
         {0, 0, 0, FX_MULTI_RETRIG, 0xF1},
         {.volume = INT32_MAX},
         1,
         F::volume,
         -2},
        {"tone portamento across the whole range",
         {0, 0, 0, FX_TONE_PORTA, 0xFF},
         {.period = INT32_MIN, .note_period = INT32_MAX},
         1,
         F::period,
         INT32_MIN + 1020},
        {"panning slide from the top",
         {0, 0, 0, FX_PANNING_SLIDE, 0xF0},
         {.panning = INT32_MAX},
         1,
         F::panning,
         255},
        {"fine volume slide",
         {0, 0, 0, FX_EXTENDED, 0xB1},
         {.volume = INT32_MIN},
         0,
         F::volume,
         INT32_MAX},
    };
    for (const auto& c : cases) {
        ChannelRig rig;
        prepare(rig, c.cell, c.start);
        rig.row();
        for (int32_t t = 0; t < c.ticks; ++t) rig.tick();
        // Read from the rig's channel directly, as only the final value counts here.
        EXPECT_EQ(read(rig, rig.channel, c.field), c.expect) << c.name;
    }
}

} // namespace
} // namespace vex
