// Rendering a player handle (pull.cpp): blocks mixed whole, handed out in any pieces.
#pragma once

#include <cstddef>
#include <cstdint>

struct VexPlayer;

namespace vex {

// Renders up to frames 16-bit stereo frames into out, converted at the player's volume; adds
// each output sample's magnitude to left_sum or right_sum. Returns the frames rendered, fewer
// only at the song's end.
size_t player_pull_s16(VexPlayer& player, int16_t* out, size_t frames, uint32_t& left_sum,
                       uint32_t& right_sum);

// The player from the song's start: the play state, the block in hand, the position, the
// events and the frame count (the volume is kept).
void player_restart(VexPlayer& player);

// Drops what is left of the block in hand (a jump or a seek goes on from the next frame).
void player_drop_block(VexPlayer& player);

// The channel counts of note starts as they stand: later starts only are events.
void player_mark_note_starts(VexPlayer& player);

} // namespace vex
