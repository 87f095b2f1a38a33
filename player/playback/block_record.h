// The records of the device blocks behind the heard clock and the channel states
// (<vexomarin/music_sync.h>): written as each piece is rendered, read while the listener hears it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vex {

struct NoteStart;

// Writes what the piece rendered for device byte `byte` on holds: its first song_frames are
// the song (the rest silence), with the note starts `events` (their frames
// counted from the piece's start); each channel's state at its end. A piece lies within one
// device block; one at a block's start begins that block's record. Then counts the song frames
// on. Rendering thread.
void out_record_piece(uint32_t byte, uint32_t song_frames, const NoteStart* events,
                      size_t event_count);

// No records: a new song starts at device byte 0 and song frame 0. Not while a song plays.
void out_clear_records();

} // namespace vex
