/*
 * Feeds hand-set channel and instrument values to the voice code and compares the exact integers
 * that come out. Apart from the table, period and envelope tests, a test fills the rig's channel,
 * puts request bits in its flags, calls voice_update and reads the result from channel.voice or
 * channel.period_delta. The cases of one such test share a channel, so each case has to write
 * every input it varies. The envelope test leaves the rig's channel aside and steps a fresh
 * Instrument and MusicChannel per case through voice_envelope_step.
 */
#include "player/engine/channel.h"
#include "player/engine/mixer.h"
#include "player/engine/voice.h"
#include "player/engine/voice_tables.h"
#include "player/song/module.h"
#include "tests/engine/channel_rig.h"
#include "tests/engine/test_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace vex {
namespace {

using test::TestSample;

// One channel with its voice pair installed in a play, so starts can move between them.
class VoiceTest : public ::testing::Test, public test::ChannelRig {
  protected:
    // A voice update with the given request bits and no auto-vibrato.
    void update(uint8_t flags) {
        // Replaces the whole flag byte instead of adding to it, so bits left by an earlier update
        // cannot trigger extra work in this one.
        channel.flags = flags;
        channel.period_delta = 0;
        voice_update(play, channel, SILENT_SAMPLE, instrument);
    }
};

// The table holds a quarter of a 256-step sine with amplitude 64: entry 32 is 64 sin(pi / 4) =
// 45.25, rounded to 45, and entry 64 is the peak.
TEST(VoiceTables, AutovibSineFollowsItsFormula) {
    // The bound is inclusive because the peak at 64 has an entry of its own, which makes 65
    // entries.
    for (int i = 0; i <= 64; ++i) {
        EXPECT_EQ(AUTOVIB_SINE[i], std::lround(64 * std::sin(i * std::numbers::pi / 128))) << i;
    }
}

TEST(VoicePeriods, NotePeriodsInBothModes) {
    struct Case {
        int32_t n, finetune, linear, amiga;
    };
    // The linear column is 7680 - 64 n - finetune / 2 with the half truncated: note 48 gives 4608,
    // finetune -16 adds 8 for 4616, and 127 takes off 63 for 4545. The amiga column halves every
    // 12 notes, as from 3424 at 36 to 1712 at 48.
    const Case cases[] = {
        {48, 0, 4608, 1712},   {36, 0, 5376, 3424},    {0, 0, 7680, 27392},
        {95, 0, 1600, 113},    {48, -16, 4616, 1724}, // finetune bends toward the lower neighbour
        {48, 127, 4545, 1617}, {48, -128, 4672, 1814},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(voice_linear_period(c.n, c.finetune), c.linear) << c.n << " ft " << c.finetune;
        EXPECT_EQ(voice_amiga_period(c.n, c.finetune), c.amiga) << c.n << " ft " << c.finetune;
    }
}

TEST_F(VoiceTest, StepFromPeriodInBothModes) {
    struct Case {
        bool linear;
        int32_t period, period_delta;
        uint32_t frequency;
    };
    // In linear mode 768 period units are an octave, so 5376 gives half of 8363 and a delta of 768
    // on 4608 gives double. In the other mode the frequency is 8363 * 1712 / period: 14317456 /
    // 107 = 133808. An effective period of 0 has no frequency and must give the fallback.
    const Case cases[] = {
        {true, 4608, 0, 8363},
        {true, 5376, 0, 4181}, // the exact half lies just below with the single-precision unit
        {true, 4608, 768, 16726},
        {false, 1712, 0, 8363},
        {false, 1712, -1712, FALLBACK_FREQUENCY},
        {true, 0, 0, FALLBACK_FREQUENCY},
        {false, 107, 0, 133808}, // above the mixing rate: a whole frame and more per output frame
    };
    for (const Case& c : cases) {
        module.flags = c.linear ? FLAG_LINEAR_FREQUENCIES : 0;
        channel.period = c.period;
        // No request bit is set, yet the step has to follow the new period in every case.
        channel.flags = 0;
        channel.period_delta = c.period_delta;
        voice_update(play, channel, SILENT_SAMPLE, instrument);
        const MixerVoice& v = *channel.voice;
        EXPECT_EQ(v.step_integer, c.frequency / MIX_RATE) << c.period << "+" << c.period_delta;
        // The fraction is the remainder of the division in units of 2^-32. It is widened to 64
        // bits first, since the shift by 32 would not fit in 32.
        EXPECT_EQ(v.step_fraction, ((uint64_t{c.frequency} % MIX_RATE) << 32) / MIX_RATE)
            << c.period << "+" << c.period_delta;
    }
    EXPECT_EQ((8363ull << 32) / 48000, 748308572u); // 0.17423 frames per output frame
}

TEST_F(VoiceTest, FinalVolumeAndTargets) {
    struct Case {
        int32_t volume, volume_delta, global_volume, env, fade;
        uint32_t pan;
        uint32_t final_volume;
        int32_t right, left;
    };
    // With envelope 64 and fade 65536, A is volume * global volume * 255, so 80 * 32 * 255 =
    // 652800. Full scale is 64 * 64 * 255 = 1044480, which maps to 127, so that row gives 79.4,
    // cut to 79. The targets split this by pan: right 79 * 128 / 255 = 39, left 79 * 127 / 255 =
    // 39.
    const Case cases[] = {
        {64, 0, 64, 64, 65536, 128, 127, 63, 63},
        {64, 0, 64, 64, 65536, 0, 127, 0, 127},
        {64, 0, 64, 64, 65536, 255, 127, 127, 0},
        {80, 0, 32, 64, 65536, 128, 79, 39, 39},   // A = 652800 is within the limit: not clamped
        {40, -50, 64, 64, 65536, 128, 0, 0, 0},    // a tremolo below 0
        {-40, 0, -64, 64, 65536, 128, 79, 39, 39}, // two negative factors make a positive A
        {INT32_MAX, INT32_MAX, INT32_MAX, 64, 65536, 128, 127, 63, 63}, // exact, then clamped
        {64, 0, 64, 64, 32768, 128, 63, 31, 31},
        {64, 0, 64, 32, 65536, 128, 63, 31, 31},
    };
    for (const Case& c : cases) {
        channel.volume = c.volume;
        channel.volume_delta = c.volume_delta;
        song.global_volume = c.global_volume;
        channel.vol_env_value = c.env;
        channel.fade_volume = c.fade;
        // Pan is written straight to the voice and only a volume update is requested, so the
        // targets must come from the pan already stored there.
        channel.voice->final_pan = c.pan;
        channel.flags = UPDATE_VOLUME;
        voice_update(play, channel, SILENT_SAMPLE, instrument);
        const MixerVoice& v = *channel.voice;
        EXPECT_EQ(v.final_volume, c.final_volume) << c.volume << "+" << c.volume_delta;
        EXPECT_EQ(v.target_right, c.right) << c.volume << " pan " << c.pan;
        EXPECT_EQ(v.target_left, c.left) << c.volume << " pan " << c.pan;
    }
}

TEST_F(VoiceTest, FinalPanning) {
    struct Case {
        int32_t panning, env;
        uint32_t final_pan;
    };
    // An envelope value of 32 is neutral. From the centre each step away from it moves the pan by
    // 4: 40 gives 128 + 8 * 4 = 160, and 64 gives 256, one too many for the range.
    const Case cases[] = {
        {128, 32, 128}, {128, 0, 0},   {128, 40, 160},     {128, 64, 255}, // 256 clamped
        {0, 0, 0},      {255, 0, 255}, {255, 64, 255}, // the edges are not moved
        {-100, 32, 0},  {300, 0, 255}, {INT32_MIN, 64, 0},
    };
    for (const Case& c : cases) {
        channel.panning = c.panning;
        channel.pan_env_value = c.env;
        // A known volume makes the right target depend on pan alone: pan 160 gives 127 * 160 / 255
        // = 79.
        channel.voice->final_volume = 127;
        update(UPDATE_PANNING);
        const MixerVoice& v = *channel.voice;
        EXPECT_EQ(v.final_pan, c.final_pan) << c.panning << " env " << c.env;
        EXPECT_EQ(v.target_right, static_cast<int32_t>(127 * c.final_pan / 255));
    }
}

TEST_F(VoiceTest, AutoVibratoSweepsInOverItsSweepCount) {
    instrument.vibrato_type = 1; // square: +64 at phase 0
    instrument.vibrato_depth = 8;
    instrument.vibrato_sweep = 4;
    // The full swing is 64 * 8 / 64 = 8, and the sweep scales it by 0/4, 1/4, 2/4, 3/4 and then
    // 4/4, where it stays.
    const int32_t expected[] = {0, 2, 4, 6, 8, 8};
    for (int32_t want : expected) {
        channel.period_delta = 0;
        channel.flags = 0;
        voice_update(play, channel, SILENT_SAMPLE, instrument);
        EXPECT_EQ(channel.period_delta, want);
    }
    // The flags were cleared before the last update, so this bit was set by that update itself.
    EXPECT_EQ(channel.flags & UPDATE_FREQUENCY, UPDATE_FREQUENCY);
}

TEST_F(VoiceTest, AutoVibratoWaveforms) {
    struct Case {
        uint8_t type;
        int32_t phase, w;
    };
    // The ramps turn over at different phases. Type 2 falls to -64 at 127 and jumps to 64 at 128,
    // while type 3 still rises to 64 at 128 and jumps to -64 at 129.
    const Case cases[] = {
        {0, 32, 45},  {0, 64, 64},   {0, 96, 45},  {0, 192, -64}, {1, 127, 64}, {1, 128, -64},
        {2, 0, 0},    {2, 127, -64}, {2, 128, 64}, {2, 255, 0},   {3, 0, 0},    {3, 127, 63},
        {3, 128, 64}, {3, 129, -64}, {3, 255, -1}, {7, 129, -64}, // any type above 3 is the rising
                                                                  // ramp
    };
    instrument.vibrato_depth = 64; // d / 64 is then the waveform value itself
    for (const Case& c : cases) {
        instrument.vibrato_type = c.type;
        // Writing the phase before each call shows that the waveform is read at the current phase,
        // before any advance.
        channel.autovib_pos = c.phase;
        channel.period_delta = 0;
        voice_update(play, channel, SILENT_SAMPLE, instrument);
        EXPECT_EQ(channel.period_delta, c.w) << int{c.type} << " at " << c.phase;
    }
}

TEST_F(VoiceTest, StartMovesAPlayingNoteToTheOtherVoice) {
    TestSample s = TestSample::constant(100, 1000, LOOP_FORWARD, 0, 100);
    channel.volume = 64;
    channel.panning = 128;
    channel.period = 4608;

    channel.flags = UPDATE_START | UPDATE_VOLUME | UPDATE_PANNING;
    voice_update(play, channel, s.get(), instrument);
    EXPECT_EQ(channel.voice, &voices[0]); // an idle voice stays the channel's
    // A position of 50 marks the old note, so the checks below can tell whether the second start
    // disturbed it.
    voices[0].position = 50;
    voices[0].start_offset = 12; // set by a sample offset before the next start

    // Only a start is requested this time, yet the new voice must come out with the volume and
    // panning of the channel.
    channel.flags = UPDATE_START;
    voice_update(play, channel, s.get(), instrument);
    ASSERT_EQ(channel.voice, &voices[1]);
    EXPECT_EQ(voices[1].final_volume, 127u);
    EXPECT_EQ(voices[1].target_left, 63);
    // The offset was stored on the old voice but applies to the new one, and it is used up by that
    // start.
    EXPECT_EQ(voices[1].position, 12u);
    EXPECT_EQ(voices[1].start_offset, 0u);
    EXPECT_EQ(voices[1].current_left, 0);
    EXPECT_EQ(voices[0].final_volume, 0u); // the old note ramps down to silence while it plays on
    EXPECT_EQ(voices[0].target_left, 0);
    EXPECT_EQ(voices[0].target_right, 0);
    EXPECT_EQ(voices[0].position, 50u);
    EXPECT_EQ(voices[0].sample, &s.get());
}

// Volume envelope values on successive steps, from an instrument start.
std::vector<int32_t> envelope_run(Instrument& ins, MusicChannel& ch, int steps, int release_at) {
    std::vector<int32_t> values;
    for (int i = 0; i < steps; ++i) {
        // Release comes before the step, but a step reports its value and then advances. With
        // release at 5, value 5 is still the held 32 and value 6 is the first to move, to 16. A
        // release_at of -1 never matches.
        if (i == release_at) ch.released = 1;
        voice_envelope_step(ch, ins, Envelope::volume);
        values.push_back(ch.vol_env_value);
    }
    return values;
}

TEST_F(VoiceTest, EnvelopeSustainLoopAndLastPoint) {
    struct Case {
        const char* name;
        uint8_t flags, sustain, loop_start, loop_end, count;
        int release_at;
        std::vector<int32_t> values;
    };
    // Points (0, 64), (2, 32), (4, 0).
    const Case cases[] = {
        {"runs to its last point and keeps it", ENV_ON, 0, 0, 0, 3, -1, {64, 48, 32, 16, 0, 0, 0}},
        {"holds at its sustain point until released",
         ENV_ON | ENV_SUSTAIN,
         1,
         0,
         0,
         3,
         5,
         {64, 48, 32, 32, 32, 32, 16, 0}},
        {"loops from its last point for ever",
         ENV_ON | ENV_LOOP,
         0,
         1,
         2,
         3,
         -1,
         {64, 48, 32, 16, 32, 16, 32, 16}},
        {"a sustain index past the points never holds",
         ENV_ON | ENV_SUSTAIN,
         3,
         0,
         0,
         3,
         -1,
         {64, 48, 32, 16, 0, 0}},
        {"a loop end past the points never jumps",
         ENV_ON | ENV_LOOP,
         0,
         0,
         5,
         3,
         -1,
         {64, 48, 32, 16, 0, 0}},
        {"more than 12 points: only the stored ones are read",
         ENV_ON,
         0,
         0,
         0,
         200,
         -1,
         {64, 48, 32, 16, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Instrument ins{};
        ins.volume_envelope[0] = {0, 64};
        ins.volume_envelope[1] = {2, 32};
        ins.volume_envelope[2] = {4, 0};
        // The unused points repeat the last one, so the case with a count of 200 stays at 0
        // however many stored points it walks through.
        for (uint32_t i = 3; i < ENVELOPE_POINTS; ++i) ins.volume_envelope[i] = {4, 0};
        ins.volume_point_count = c.count;
        ins.volume_envelope_flags = c.flags;
        ins.volume_sustain = c.sustain;
        ins.volume_loop_start = c.loop_start;
        ins.volume_loop_end = c.loop_end;
        MusicChannel ch{};
        ch.vol_env_value = 64;
        EXPECT_EQ(envelope_run(ins, ch, static_cast<int>(c.values.size()), c.release_at), c.values)
            << c.name;
        // Nothing in the run clears the flags, so this shows that at least one step asked for a
        // volume update.
        EXPECT_EQ(ch.flags & UPDATE_VOLUME, UPDATE_VOLUME) << c.name;
    }
}

} // namespace
} // namespace vex
