// The mixer: adds every playing voice, resampled with linear interpolation and gain-ramped, into
// the 32-bit stereo mix buffer. Runs on the rendering thread only; allocates nothing, never fails.
#pragma once

#include "player/base/mix_rate.h"

#include <cstdint>

namespace vex {

struct Sample;
struct PlayState;

constexpr uint32_t RAMP_FRAMES = 128;                 // output frames per gain ramp
constexpr uint32_t FALLBACK_STEP_FRACTION = 0x369D00; // about 40 Hz at 48000 frames/s

// The fallback step at another rate: the same frequency, 0x369D00 exactly at 48000.
constexpr uint32_t mix_fallback_step(uint32_t rate) {
    return static_cast<uint32_t>(uint64_t{FALLBACK_STEP_FRACTION} * MIX_RATE / rate);
}

struct MixerVoice {
    // final_volume .. ramp_step_left are copied as one run when a note moves to the other voice.
    uint32_t final_volume; // 0..127
    uint32_t final_pan;    // 0..255
    uint32_t start_offset; // frame where the next start begins
    int32_t target_right;  // 0..127
    int32_t target_left;   // 0..127
    uint32_t position;     // integer frames
    uint32_t step_fraction;
    uint32_t step_integer;
    uint32_t ramp_key; // target_left << 16 | target_right of the running ramp
    int32_t ramp_step_right;
    int32_t ramp_step_left;
    const Sample* sample; // null = idle
    uint32_t position_fraction;
    int32_t current_right;   // gain x 128
    int32_t current_left;    // gain x 128
    uint16_t ramp_remaining; // output frames
    uint8_t backward;
    // How loud the voice was since the block renderer last took this: an estimate of its
    // output magnitude (both sides' mean, output units) summed over the frames mixed.
    uint32_t level_sum;
};

// Adds n (1..1024) stereo frames of every voice of the play into out[0 .. 2n).
void mix_voices(PlayState& play, int32_t* out, uint32_t n);
// The same into frames that hold 0 (the block renderer's freshly cleared buffer), which spares
// the look at what they hold.
void mix_voices_into_zeros(PlayState& play, int32_t* out, uint32_t n);
// Moves every voice on over n frames exactly as mixing them would (positions, loops, ramps and
// gains), without making a sound: a seek's way over the frames before it lands.
void mix_voices_advance(PlayState& play, uint32_t n);
// mix_voices over an explicit array of count voices (benchmarks, tests).
void mix_voice_array(MixerVoice* voices, uint32_t count, int32_t* out, uint32_t n,
                     uint32_t fallback_step = FALLBACK_STEP_FRACTION);

} // namespace vex
