// Rendering a player handle (pull.cpp): blocks mixed whole, handed out in any pieces.
#pragma once

#include <cstddef>
#include <cstdint>

struct VexPlayer;
struct VexSong;

namespace vex {

struct SongState;

// What a player handle notes beyond the sound, as blocks are mixed and handed out: where each row
// starts and the note starts (watch.cpp). The players of the ten operations and of the tools'
// block interface go without, and so does a program that only uses those.
struct PlayerWatch {
    void (*tick)(VexPlayer& player, uint32_t frame, bool row_tick); // after each tick's step
    void (*hand_out)(VexPlayer& player, uint32_t from, uint32_t to, size_t at); // frames of a call
    uint32_t (*glide)(VexPlayer& player); // the volume for the next frame of a glide, counted off
};
extern const PlayerWatch PLAYER_WATCH;

// order << 16 | row, as the position words have it.
uint32_t position_word(const SongState& song);

// A player of the song at rate (checked by the caller), watched or not: VEX_OK or
// VEX_ERROR_OUT_OF_MEMORY.
int player_create(const VexSong* song, uint32_t rate, uint32_t flags, const PlayerWatch* watch,
                  VexPlayer** out);

// Renders up to frames 16-bit stereo frames into out, converted at the player's volume; adds
// each output sample's magnitude to left_sum or right_sum. Returns the frames rendered, fewer
// only at the song's end. The f32 pull gives the same samples divided by 32768 (its sums are
// the 16-bit samples'); either call's note starts are the player's call events.
size_t player_pull_s16(VexPlayer& player, int16_t* out, size_t frames, uint32_t& left_sum,
                       uint32_t& right_sum);
size_t player_pull_f32(VexPlayer& player, float* out, size_t frames, uint32_t& left_sum,
                       uint32_t& right_sum);

// The player from the song's start: the play state, the block in hand, the position, the
// events and the frame count (the volume is kept).
void player_restart(VexPlayer& player);

// The volume (1..32768) glides to target over RAMP_FRAMES from where it stands.
void player_glide_to(VexPlayer& player, uint32_t target);

// Drops what is left of the block in hand (a jump or a seek goes on from the next frame).
void player_drop_block(VexPlayer& player);

// The channel counts of note starts as they stand: later starts only are events.
void player_mark_note_starts(VexPlayer& player);

} // namespace vex
