/*
 * Checks the voice mixer against numbers worked out by hand: gain ramps, interpolation and
 * rounding, loop wrapping, sample ends and saturating sums. A test builds a sample, points a voice
 * at it with voice_for, overrides the fields it cares about and calls mix. The mixer changes the
 * voice in place, so results are read both from the interleaved stereo buffer and from the voice
 * afterwards. A voice holds just a pointer to its sample, which therefore has to outlive the
 * mixing.
 */
#include "player/engine/mixer.h"
#include "tests/engine/test_sample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vex {
namespace {

using test::TestSample;

// A step of one sample frame per output frame in 32.32 fixed point; voice_for splits it into the
// integer and fraction fields.
constexpr uint64_t ONE_FRAME = uint64_t{1} << 32;

// A voice at position 0 playing forward; gains already at their targets unless told otherwise.
MixerVoice voice_for(Sample& s, int32_t target_left, int32_t target_right,
                     uint64_t step = ONE_FRAME, bool settled = true) {
    MixerVoice v{};
    v.sample = &s;
    v.target_left = target_left;
    v.target_right = target_right;
    v.step_integer = static_cast<uint32_t>(step >> 32);
    v.step_fraction = static_cast<uint32_t>(step);
    // Current gains are kept at 128 times the target scale, so this is the state in which no ramp
    // is due. Unsettled voices start from gain 0.
    if (settled) {
        v.current_left = target_left * 128;
        v.current_right = target_right * 128;
    }
    return v;
}

// The buffer starts at zero and holds 1024 stereo frames, so frames must not exceed 1024.
std::vector<int32_t> mix(MixerVoice* voices, uint32_t count, uint32_t frames) {
    std::vector<int32_t> out(2 * 1024, 0);
    mix_voice_array(voices, count, out.data(), frames);
    return out;
}

TEST(Mixer, NoteFromSilenceRampsToItsTargetsIn128Frames) {
    TestSample s = TestSample::constant(64, 1000, LOOP_FORWARD, 0, 64);
    // From gain 0 the ramp steps are 127 * 128 / 128 = 127 on the left and 63 on the right, so
    // both sides arrive exactly after 128 frames.
    MixerVoice v = voice_for(s.get(), 127, 63, ONE_FRAME, false);
    std::vector<int32_t> out = mix(&v, 1, 200);
    EXPECT_EQ(out[0], 0); // the first frame is mixed with the gains from before the ramp
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(v.current_left, 127 * 128);
    EXPECT_EQ(v.current_right, 63 * 128);
    EXPECT_EQ(v.ramp_remaining, 0);
    EXPECT_EQ(v.ramp_step_left, 0);
    // After the ramp: 64 x 1000 at gain 127 x 128 is 1040384000 / 64 / 2 per frame.
    EXPECT_EQ(out[2 * 150], 8128000);
}

TEST(Mixer, RampEndsWhereItsFlooredStepsLeadAndStaysThere) {
    struct Case {
        int32_t current, target, after;
    };
    // In the second case the step is (2 * 128 - 1) / 128, floored to 1, and 128 such steps take
    // the gain from 1 to 129.
    const Case cases[] = {
        {0, 127, 127 * 128},
        {1, 2, 129}, // 127 below 2 x 128; the next ramp finds a step of 0
        {127 * 128, 0, 0},
        {0, 0, 0}, // both targets 0: no ramp at all
    };
    for (const Case& c : cases) {
        TestSample s = TestSample::constant(64, 1000, LOOP_FORWARD, 0, 64);
        MixerVoice v = voice_for(s.get(), c.target, c.target, ONE_FRAME, false);
        v.current_left = v.current_right = c.current;
        // Eight times the ramp length, so a gain that kept drifting after its ramp would show.
        mix(&v, 1, 1024);
        EXPECT_EQ(v.current_left, c.after) << c.current << " -> " << c.target;
        EXPECT_EQ(v.current_right, c.after) << c.current << " -> " << c.target;
        EXPECT_EQ(v.ramp_remaining, 0);
    }
}

TEST(Mixer, InterpolationAndGainRounding) {
    struct Case {
        int16_t s0, s1;
        uint32_t fraction;
        int32_t gain; // times 128
        int32_t expected;
    };
    // The output is 64 * sample * gain / 128. At gain 1 the sample -3 gives -1.5 and ends as -1,
    // and -1 gives -0.5 and ends as 0; flooring would give -2 and -1.
    const Case cases[] = {
        {1000, 1000, 0, 127 * 128, 8128000},
        {-32768, -32768, 0, 127 * 128, -266338304}, // the largest magnitude one voice gives
        {-1, -1, 0, 1, 0},                          // negative products round toward zero first
        {-3, -3, 0, 1, -1},
        {3, 3, 0, 1, 1},
        {100, 200, 0x80000000u, 64, 4800},
        {200, 100, 3, 64, 6399}, // the interpolation term is floored: -100 / 2^25 gives -1
    };
    for (const Case& c : cases) {
        TestSample s({c.s0, c.s1, 0, 0});
        // Rounds the gain up to a whole target: gain 1 gives target 1, which is 128, and the
        // missing 127 floors to a ramp step of 0.
        const int32_t target = (c.gain + 127) / 128; // close enough that no ramp starts
        MixerVoice v = voice_for(s.get(), target, target, 1);
        v.current_left = v.current_right = c.gain;
        v.position_fraction = c.fraction;
        std::vector<int32_t> out = mix(&v, 1, 1);
        EXPECT_EQ(out[0], c.expected) << c.s0 << "," << c.s1 << " frac " << c.fraction;
        EXPECT_EQ(out[1], c.expected) << c.s0 << "," << c.s1 << " frac " << c.fraction;
    }
}

TEST(Mixer, LoopsWrapAndMirrorByTheOvershoot) {
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t loop_start, loop_length;
        bool backward;
        uint32_t position, step_frames, frames;
        uint32_t position_after, fraction_after;
        bool backward_after;
    };
    // Forward: 18 + 25 = 43 is 23 past the end at 20, and 23 modulo 10 puts it at 13. Ping-pong
    // mirrors one fraction unit short of the edge: 18 + 3 = 21 reflects to 19 less one unit, hence
    // 18 with fraction 0xFFFFFFFF. The triple mirror runs 43, -3, 23, 17, again less one unit at
    // the end. Reaching frame 0 exactly turns the voice at 0 with no unit taken off.
    const Case cases[] = {
        {"forward lands on the loop end", LOOP_FORWARD, 10, 10, false, 18, 1, 2, 10, 0, false},
        {"forward step longer than the loop", LOOP_FORWARD, 10, 10, false, 18, 25, 1, 13, 0, false},
        {"ping-pong at the loop end", LOOP_PINGPONG, 10, 10, false, 18, 3, 1, 18, 0xFFFFFFFF, true},
        {"ping-pong at the loop start", LOOP_PINGPONG, 10, 10, true, 11, 4, 1, 12, 0xFFFFFFFF,
         false},
        {"ping-pong mirrors three times", LOOP_PINGPONG, 10, 10, false, 18, 25, 1, 16, 0xFFFFFFFF,
         true},
        {"ping-pong turns at frame 0", LOOP_PINGPONG, 0, 10, true, 2, 1, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> frames(40);
        for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(100 * i);
        TestSample s(frames, c.type, c.loop_start, c.loop_length);
        // Both targets are 0: a silent voice must still advance and turn.
        MixerVoice v = voice_for(s.get(), 0, 0, uint64_t{c.step_frames} << 32);
        v.position = c.position;
        v.backward = c.backward;
        mix(&v, 1, c.frames);
        EXPECT_EQ(v.position, c.position_after) << c.name;
        EXPECT_EQ(v.position_fraction, c.fraction_after) << c.name;
        EXPECT_EQ(v.backward != 0, c.backward_after) << c.name;
        EXPECT_NE(v.sample, nullptr) << c.name;
    }
}

TEST(Mixer, ForwardLoopReadsTheGuardFrameBeforeTheLoopEnd) {
    std::vector<int16_t> frames(40);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(100 * i);
    // Without that copy the frame after 19 would be 2000, and the result 64 * 1950 = 124800.
    TestSample s(frames, LOOP_FORWARD, 10, 10); // data[20] is a copy of data[10]
    MixerVoice v = voice_for(s.get(), 1, 1, 1);
    v.position = 19;
    v.position_fraction = 0x80000000u;
    std::vector<int32_t> out = mix(&v, 1, 1);
    // Halfway between 1900 and 1000: v = 64 x 1450, and gain 1 (128) passes it on whole.
    EXPECT_EQ(out[0], 92800);
}

TEST(Mixer, SamplesThatDoNotLoopStopAtTheirEnd) {
    struct Case {
        const char* name;
        TestSample sample;
        uint32_t frames_mixed;
        uint32_t frames_heard;
    };
    // The second case ends exactly with the call, and the voice must be released in that call, not
    // the next. The third has 40 frames of data but stops at 10 + 10 = 20.
    Case cases[] = {
        {"no loop, end inside the call", TestSample::constant(20, 1000), 30, 20},
        {"no loop, end on the call's last frame", TestSample::constant(20, 1000), 20, 20},
        {"loop type 3 stops at its loop end", TestSample::constant(40, 1000, 3, 10, 10), 30, 20},
        {"silent sample", TestSample::constant(0, 0), 4, 0},
    };
    for (Case& c : cases) {
        MixerVoice v = voice_for(c.sample.get(), 64, 64);
        std::vector<int32_t> out = mix(&v, 1, c.frames_mixed);
        EXPECT_EQ(v.sample, nullptr) << c.name;
        EXPECT_EQ(v.position, 0u) << c.name;
        for (uint32_t f = 0; f < c.frames_mixed; ++f) {
            // Checks both sides of the end: sound up to the last frame, and an untouched buffer
            // after it.
            EXPECT_EQ(out[2 * f] != 0, f < c.frames_heard) << c.name << " frame " << f;
        }
    }
}

TEST(Mixer, StepTooSmallToMeasureBecomesTheFallbackStep) {
    TestSample s = TestSample::constant(64, 1000, LOOP_FORWARD, 0, 64);
    MixerVoice v = voice_for(s.get(), 64, 64, 31);
    mix(&v, 1, 1000);
    EXPECT_EQ(v.step_integer, 0u);
    EXPECT_EQ(v.step_fraction, FALLBACK_STEP_FRACTION);
    // The product covers all 1000 frames, so the step was replaced before the first one moved the
    // position. It wraps modulo 2^32, as the fraction does.
    EXPECT_EQ(v.position_fraction, 1000u * FALLBACK_STEP_FRACTION);
}

TEST(Mixer, SumsSaturateAtTheInt32Limits) {
    for (int16_t value : {int16_t{32767}, int16_t{-32768}}) {
        TestSample s = TestSample::constant(64, value, LOOP_FORWARD, 0, 64);
        // Nine is the smallest count that overflows: one voice gives about 266.3 million, so eight
        // reach about 2131 million, still under the limit of 2147 million.
        std::vector<MixerVoice> voices(9, voice_for(s.get(), 127, 127));
        std::vector<int32_t> out = mix(voices.data(), 9, 4);
        const int32_t limit = value > 0 ? INT32_MAX : INT32_MIN;
        EXPECT_EQ(out[0], limit) << value;
        // Index 7 is the right side of the fourth and last frame.
        EXPECT_EQ(out[7], limit) << value;
    }
}

} // namespace
} // namespace vex
