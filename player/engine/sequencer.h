// The sequencer: advances the song tick by tick, processes rows and ticks for every channel,
// and chooses the next order and row. Runs on the rendering thread.
#pragma once

#include <cstdint>

namespace vex {

struct MusicChannel;
struct Instrument;
struct Sample;

struct SeqLookup {
    const Instrument* instrument; // never null: a song without instruments gets an empty record
    Sample* sample;               // silent_sample when the keymap names none
};

void seq_set_tempo(uint32_t bpm);
// Returns false when the song has ended (only possible with no-loop playback).
bool seq_tick_step();
void seq_process_row();
void seq_process_tick();
SeqLookup seq_lookup(const MusicChannel& channel);

// Called right after each channel's voice update when set (xmtool render --trace). Null in play.
using SeqTraceHook = void (*)(uint32_t channel_index, void* user);
void seq_set_trace_hook(SeqTraceHook hook, void* user);

} // namespace vex
