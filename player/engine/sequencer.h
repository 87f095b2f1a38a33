// The sequencer: advances the song tick by tick, processes rows and ticks for every channel,
// and chooses the next order and row. Runs on the rendering thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace vex {

struct MusicChannel;
struct Instrument;
struct SongHeap;
struct Sample;

struct SeqLookup {
    const Instrument* instrument; // never null: a song without instruments gets an empty record
    Sample* sample;               // silent_sample when the keymap names none
};

// A pending jump in the request word: JUMP_PENDING | order, taken whole at a row tick.
constexpr uint32_t JUMP_PENDING = 0x80000000u;

// What the application asks of the song, handed in by the block renderer with every tick.
struct SeqRequests {
    bool no_loop;                        // end at the end of the order list instead of looping
    std::atomic<uint32_t>* jump_request; // 0 or JUMP_PENDING | order; emptied when taken
    bool one_pass = false; // end at the first return to a row already played (g_pass says how)
};

// Readies the song just loaded for play: its channels and voices from heap, and the song state
// at its start (default tempo and speed, full global volume, order 0 row 0 due). False when the
// heap cannot hold the channels.
bool seq_start_song(SongHeap* heap);
void seq_set_tempo(uint32_t bpm);
// Returns false when the song has ended (only possible with no_loop or one_pass): with no_loop at
// the row tick of the last row, after processing it; with one_pass at the row tick of the row
// that would repeat, before processing it.
bool seq_tick_step(const SeqRequests& requests);
void seq_process_row();
void seq_process_tick();
SeqLookup seq_lookup(const MusicChannel& channel);

// Called right after each channel's voice update when set (xmtool render --trace). Null in play.
using SeqTraceHook = void (*)(uint32_t channel_index, void* user);
void seq_set_trace_hook(SeqTraceHook hook, void* user);

} // namespace vex
