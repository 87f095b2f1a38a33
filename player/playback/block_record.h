// The records of the ring's blocks behind the heard clock and the channel states
// (<vexomarin/music_sync.h>): written with each block rendered, read while the device plays it.
#pragma once

#include <cstdint>

namespace vex {

// Writes ring block b's record as it is rendered: song_frames of the song in it (0 when it is
// silence), each channel's state at its end; then moves the place and song count of the next
// block on past it. Rendering thread.
void out_record_block(int32_t b, uint32_t song_frames);

// No records: a new song starts at device byte 0 and song frame 0. Not while a song plays.
void out_clear_records();

} // namespace vex
