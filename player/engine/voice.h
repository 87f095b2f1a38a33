// Voice update: turns a channel's musical state into its mixing voice (volume, panning, step,
// note starts on the channel's voice pair), plus envelope steps and note periods.
// Runs inside the sequencer's tick on the rendering thread.
#pragma once

#include "player/base/mix_rate.h"

#include <cstdint>

namespace vex {

struct MusicChannel;
struct Sample;
struct Instrument;
struct PlayState;

constexpr uint32_t FALLBACK_FREQUENCY = 40; // Hz, for a period of 0 or less

enum class Envelope { volume, panning };

// The 32.32 step of a voice that plays frequency f at rate frames per second.
uint64_t voice_step_for(uint32_t frequency, uint32_t rate);

void voice_update(PlayState& play, MusicChannel& channel, const Sample& sample,
                  const Instrument& instrument);
// What a note that starts afresh resets on its channel: the volume to the sample's, full fade,
// both envelopes at their start, the auto-vibrato, the key-off, and the oscillator positions the
// waveform control does not hold. The envelope values are the caller's to set.
void voice_reset_note(MusicChannel& channel, const Sample& sample);
void voice_envelope_step(MusicChannel& channel, const Instrument& instrument, Envelope which);
int32_t voice_linear_period(int32_t n, int32_t finetune);
int32_t voice_amiga_period(int32_t n, int32_t finetune);

} // namespace vex
