// The sequencer: advances the song tick by tick, processes rows and ticks for every channel,
// and chooses the next order and row. Runs on the thread that renders the player.
#pragma once

#include "player/engine/play_state.h"

#include <cstdint>

namespace vex {

struct MusicChannel;
struct Instrument;
struct Sample;

struct SeqLookup {
    const Instrument* instrument; // never null: a song without instruments gets an empty record
    const Sample* sample;         // SILENT_SAMPLE when the keymap names none
    int8_t* finetune;             // the sample's finetune as this play has it
};

// A pending jump in the request word: JUMP_PENDING | order, taken whole at a row tick.
constexpr uint32_t JUMP_PENDING = 0x80000000u;

// Readies the play for the song's start: channels and voices silent, the finetunes the song's,
// default tempo and speed, full global volume, order 0 row 0 due, a fresh pass. The channels,
// voices and finetunes must be allocated (PlayState) and module, rate and fallback_step set.
void seq_start_song(PlayState& play);
void seq_set_tempo(PlayState& play, uint32_t bpm);
// The frames of a tick at this tempo and rate: 2.5 s / bpm (a tempo of 0 counts as 1).
uint32_t seq_samples_per_tick(uint32_t rate, uint32_t bpm);
// Returns false when the song has ended (only possible with no_loop or one_pass): with no_loop at
// the row tick of the last row, after processing it; with one_pass at the row tick of the row
// that would repeat, before processing it.
bool seq_tick_step(PlayState& play);
void seq_process_row(PlayState& play);
void seq_process_tick(PlayState& play);
SeqLookup seq_lookup(PlayState& play, const MusicChannel& channel);

} // namespace vex
