// A player handle's insides: the engine's play state and the block it hands out frames from.
//
// The engine runs a block of OUT_BLOCK_FRAMES at a time, as the sound device's ring always has:
// a block is mixed whole (the sequencer tick by tick, the mixer for exactly each tick's frames)
// and then handed out in whatever pieces the caller pulls, converted as they go. So the 16-bit
// stream is the same whatever the sizes of the calls, and a no-loop song drops the block its end
// falls in, as the ring does. The volume is applied as frames are handed out, so it is heard
// from the next frame; jumps and seeks drop what is left of the block. A jump starts a block of
// its own; a seek keeps the blocks of a play from the song's start (its first block is the rest
// of the one it lands in), so that the song ends on the same frame.
#pragma once

#include "player/core/constants.h"
#include "player/engine/play_state.h"

#include <vexomarin/player.h>

#include <cstddef>
#include <cstdint>

struct VexSong;

namespace vex {

constexpr uint32_t BLOCK_ROWS_KEPT = OUT_BLOCK_FRAMES; // a tick lasts a frame at least
constexpr uint32_t BLOCK_EVENTS_KEPT = 1024;

// A note start: the frame of the block (or of the call) it falls on, the channel, the note.
struct NoteStart {
    uint32_t frame;
    uint8_t channel;
    uint8_t note;       // 1..96
    uint8_t instrument; // 1..128
    uint8_t spare;
};

} // namespace vex

namespace vex {
struct PlayerWatch;
}

struct VexPlayer {
    vex::PlayState play;
    const VexSong* song;
    uint32_t flags;
    const vex::PlayerWatch* watch; // null: no rows or note starts are noted

    // The block being handed out: mix words whose song frames run from block_first to
    // block_frames (the rest of a block cut by a pass's end is silence), of which those before
    // block_read are out. block_first is 0 but in the block a seek landed in; the next block
    // starts at block_frames % OUT_BLOCK_FRAMES, which is 0 but after a seek.
    int32_t mix[vex::OUT_BLOCK_FRAMES * 2];
    uint32_t block_first;
    uint32_t block_frames;
    uint32_t block_read;
    bool song_over; // the sequencer told the end: nothing is mixed after the block in hand
    bool ended;     // and that block is out too: every render from now on gives 0 frames

    // Where each row of the block starts (frame and order << 16 | row) and the position before
    // the first of them.
    uint32_t rows_in_block;
    uint16_t row_frame[vex::BLOCK_ROWS_KEPT];
    uint32_t row_position[vex::BLOCK_ROWS_KEPT];
    uint32_t position_before; // at the block's start
    uint32_t position;        // at the last frame handed out

    // Note starts of the block, and of the last render call.
    uint32_t block_events;
    vex::NoteStart block_event[vex::BLOCK_EVENTS_KEPT];
    uint32_t note_starts_seen[64]; // each channel's count when the block's ticks last looked
    uint64_t note_frame[64];       // each channel's last note start, in the count of frames
    size_t call_events;            // may exceed what is kept
    vex::NoteStart call_event[vex::BLOCK_EVENTS_KEPT];

    // Master volume 1..32768; a change glides from volume_from over glide_left frames.
    uint32_t volume;
    uint32_t volume_from;
    uint32_t glide_left;

    // The last render call's sample magnitudes, and who is told of every tick (null: nobody).
    uint32_t call_left_sum;
    uint32_t call_right_sum;
    VexTraceFunction trace;
    void* trace_user;

    uint64_t frames;       // song frames handed out: from the start, or from where a seek landed
    uint64_t start_frame;  // where frames stood at the start or the seek: none heard since
    uint32_t play_time_ms; // whole milliseconds of each tick's piece, added as mixed
};
