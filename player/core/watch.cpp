// What a player handle notes as it renders: the rows of each block and the notes started, so
// that vex_player_position and vex_player_note_events can tell them to the frame.
#include "player/core/player_state.h"
#include "player/core/pull.h"
#include "player/engine/mixer.h"
#include "player/song/module.h"

namespace vex {

namespace {

// After a tick at frame of the block: a row starting there, the notes its step started.
void watch_tick(VexPlayer& p, uint32_t frame, bool row_tick) {
    const PlayState& play = p.play;
    if (row_tick && p.rows_in_block < BLOCK_ROWS_KEPT) {
        p.row_frame[p.rows_in_block] = static_cast<uint16_t>(frame);
        p.row_position[p.rows_in_block++] = position_word(play.song);
    }
    for (uint32_t c = 0; c < play.module->channel_count; ++c) {
        const MusicChannel& ch = play.channels[c];
        if (ch.note_starts == p.note_starts_seen[c]) continue;
        p.note_starts_seen[c] = ch.note_starts;
        // The block's song frames start at the frame after the last handed out.
        p.note_frame[c] = p.frames + (frame - p.block_first);
        if (p.block_events < BLOCK_EVENTS_KEPT)
            p.block_event[p.block_events] = {frame, static_cast<uint8_t>(c), ch.last_note,
                                             ch.last_instrument, 0};
        ++p.block_events;
    }
}

// Frames from .. to - 1 of the block go out at frame `at` of the call: their note starts become
// the call's, and the position is the row playing at the last of them.
void watch_hand_out(VexPlayer& p, uint32_t from, uint32_t to, size_t at) {
    const uint32_t kept = p.block_events < BLOCK_EVENTS_KEPT ? p.block_events : BLOCK_EVENTS_KEPT;
    for (uint32_t e = 0; e < kept; ++e) {
        const NoteStart& s = p.block_event[e];
        if (s.frame < from || s.frame >= to) continue;
        if (p.call_events < BLOCK_EVENTS_KEPT) {
            p.call_event[p.call_events] = s;
            p.call_event[p.call_events].frame = static_cast<uint32_t>(at + (s.frame - from));
        }
        ++p.call_events;
    }
    p.position = p.position_before;
    for (uint32_t r = 0; r < p.rows_in_block && p.row_frame[r] < to; ++r)
        p.position = p.row_position[r];
}

// A volume change glides over RAMP_FRAMES frames, ending on the new volume.
uint32_t watch_glide(VexPlayer& p) {
    const int64_t from = p.volume_from, to = p.volume;
    return static_cast<uint32_t>(to + (from - to) * --p.glide_left / RAMP_FRAMES);
}

} // namespace

const PlayerWatch PLAYER_WATCH{watch_tick, watch_hand_out, watch_glide};

} // namespace vex
