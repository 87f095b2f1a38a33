// Seeking: the song played from its start up to the row at or before the time, every voice
// moved on as mixing would move it, but nothing mixed.
#include "player/core/player_state.h"
#include "player/core/pull.h"
#include "player/engine/mixer.h"
#include "player/engine/sequencer.h"

#include <vexomarin/player.h>

#include <algorithm>

using namespace vex;

namespace {

// No seek looks further than this many milliseconds (about 12 days), so the frame count fits.
constexpr uint64_t SEEK_MS_MAX = uint64_t{1} << 30;

// The frame at which the last row starting at or before target starts, by the sequencer alone
// (it leaves the play state wherever it got to). ended: a play from the start is over by target,
// at the returned frame: where the pass ends, or where the block a no-loop song's end falls in
// starts (that block is abandoned).
uint64_t landing_frame(PlayState& play, uint64_t target, bool& ended) {
    uint64_t frame = 0, row_start = 0;
    ended = false;
    for (;;) {
        if (frame > target) {
            // A no-loop end abandons all of its block: the landing's is looked through for one.
            const uint64_t block_end = (row_start / OUT_BLOCK_FRAMES + 1) * OUT_BLOCK_FRAMES;
            if (!play.no_loop || frame >= block_end) return row_start;
        } else if (play.song.tick == 0) {
            row_start = frame;
        }
        if (!seq_tick_step(play)) {
            const uint64_t heard_end = play.pass.end == PassEnd::none
                                           ? frame / OUT_BLOCK_FRAMES * OUT_BLOCK_FRAMES
                                           : frame;
            if (heard_end > target) return row_start; // a pass ending after the landing's row
            ended = true;
            return heard_end;
        }
        frame += play.song.samples_per_tick;
    }
}

} // namespace

extern "C" int vex_player_seek_ms(VexPlayer* player, uint64_t ms, uint64_t* landed_ms) {
    if (!player) return VEX_ERROR_ARGUMENT;
    PlayState& play = player->play;
    const uint64_t target = std::min(ms, SEEK_MS_MAX) * play.rate / 1000;
    bool ended = false;
    // The ticks a seek runs through are not heard: the trace tells of them no more than the mixer.
    const SeqTraceHook trace = play.trace_hook;
    play.trace_hook = nullptr;
    player_restart(*player);
    const uint64_t landing = landing_frame(play, target, ended);

    // Again from the start, now with the voices, to the landing frame: the tick that starts
    // there is left for the first render.
    player_restart(*player);
    uint64_t frame = 0;
    while (frame < landing) {
        if (play.song.samples_left == 0) {
            seq_tick_step(play); // the first pass went further: no end before the landing
            play.song.samples_left = play.song.samples_per_tick;
        }
        const uint32_t n = static_cast<uint32_t>(
            std::min<uint64_t>({play.song.samples_left, landing - frame, OUT_BLOCK_FRAMES}));
        mix_voices_advance(play, n);
        play.song.samples_left -= n;
        frame += n;
    }
    play.trace_hook = trace;
    player_mark_note_starts(*player);
    player->frames = player->start_frame = landing;
    player->play_time_ms = static_cast<uint32_t>(landing * 1000 / play.rate);
    // The blocks go on as from the song's start: the first is the rest of the landing's.
    player->block_frames = player->block_read = static_cast<uint32_t>(landing % OUT_BLOCK_FRAMES);
    if (ended) {
        // Past the end of a song that ends: nothing more renders.
        player->song_over = player->ended = true;
    }
    if (landed_ms) *landed_ms = landing * 1000 / play.rate;
    return VEX_OK;
}
