// Rendering a player: the sequencer tick by tick and the mixer for exactly each tick's frames,
// one block at a time, then the block's frames converted to 16-bit samples (and from them to
// floats) as they are pulled. Allocates nothing, takes no lock, does no I/O.
#include "player/core/pull.h"
#include "player/base/build_options.h"
#include "player/core/convert.h"
#include "player/core/player_state.h"
#include "player/engine/mixer.h"
#include "player/engine/sequencer.h"
#include "player/song/module.h"

#include <algorithm>
#include <cstring>

namespace vex {

namespace {

// Mixes the next block into p.mix, from the frame of the block where the last one stopped (0,
// or where a seek landed in its block) on: block_frames is where the song's frames in it end,
// block_read where they begin; the two are equal when the song ended before the first of them
// or a no-loop song ended in the block (that block is abandoned).
void mix_block(VexPlayer& p) {
    PlayState& play = p.play;
    const uint32_t first = p.block_frames % OUT_BLOCK_FRAMES;
    std::memset(p.mix, 0, sizeof p.mix);
    for (uint32_t v = 0; v < 2 * play.module->channel_count; ++v) play.voices[v].level_sum = 0;
    p.position_before = position_word(play.song);
    p.rows_in_block = 0;
    p.block_events = 0;
    p.block_first = p.block_read = first;
    uint32_t frames_left = OUT_BLOCK_FRAMES - first;
    while (frames_left > 0) {
        const uint32_t frame = OUT_BLOCK_FRAMES - frames_left;
        if (play.song.samples_left == 0) {
            const bool row_tick = play.song.tick == 0;
            if (!seq_tick_step(play)) {
                p.song_over = true;
                break;
            }
            if (p.watch) p.watch->tick(p, frame, row_tick);
            // Read after the step: a tempo change on this tick already sets its length.
            play.song.samples_left = play.song.samples_per_tick;
        }
        const uint32_t n = std::min(frames_left, play.song.samples_left);
        mix_voices_into_zeros(play, p.mix + 2 * frame, n);
        // Each piece's remainder below a millisecond is dropped, so the count runs slightly slow.
        p.play_time_ms += static_cast<uint32_t>(uint64_t{n} * 1000 / play.rate);
        play.song.samples_left -= n;
        frames_left -= n;
    }
    p.block_frames = OUT_BLOCK_FRAMES - frames_left;
    // A no-loop song ends at its last row's row tick: that block is abandoned. A pass ends at
    // the first frame of the row that would repeat: the frames before it are kept.
    if (p.song_over && play.pass.end == PassEnd::none) p.block_frames = first;
}

// Converts frames of mix into out at the player's volume, gliding where a change is under way,
// and adds each sample's magnitude to the side's sum.
void convert(VexPlayer& p, const int32_t* mix, int16_t* out, uint32_t frames, uint32_t& left_sum,
             uint32_t& right_sum) {
    for (uint32_t f = 0; f < frames; ++f) {
        if (p.glide_left == 0) {
            // The vector conversion takes eight frames a round; the rest one by one.
            const uint32_t whole = (frames - f) & ~7u;
            out_convert_words(mix + 2 * f, out + 2 * f, 2 * whole, p.volume, left_sum, right_sum);
            f += whole;
            if (f == frames) break;
        }
        // Only handle players glide, and they are watched.
        const uint32_t volume = p.glide_left > 0 ? p.watch->glide(p) : p.volume;
        const int16_t left = out_convert_sample(mix[2 * f], volume);
        const int16_t right = out_convert_sample(mix[2 * f + 1], volume);
        out[2 * f] = left;
        out[2 * f + 1] = right;
        left_sum += static_cast<uint32_t>(left < 0 ? -left : left);
        right_sum += static_cast<uint32_t>(right < 0 ? -right : right);
    }
}

// Where a call's frames go: 16-bit samples, or floats (one of the two is null).
struct PullOut {
    int16_t* s16;
    float* f32;
};

// Hands out n frames of the block from block_read on, at frame `at` of the call.
void hand_out(VexPlayer& p, PullOut out, uint32_t n, size_t at, uint32_t& left_sum,
              uint32_t& right_sum) {
    const uint32_t from = p.block_read, to = from + n;
    if (out.s16) {
        convert(p, p.mix + 2 * from, out.s16 + 2 * at, n, left_sum, right_sum);
    } else {
        // Through the 16-bit sample, so that the float is its value exactly.
        int16_t samples[2 * OUT_BLOCK_FRAMES];
        convert(p, p.mix + 2 * from, samples, n, left_sum, right_sum);
        for (uint32_t i = 0; i < 2 * n; ++i) out.f32[2 * at + i] = samples[i] * (1.0f / 32768.0f);
    }
    if (p.watch) p.watch->hand_out(p, from, to, at);
    p.block_read = to;
    p.frames += n;
}

// The pull of either sample type: the call's note starts are gathered over all its blocks.
size_t pull(VexPlayer& p, PullOut out, size_t frames, uint32_t& left_sum, uint32_t& right_sum) {
    p.call_events = 0;
    size_t done = 0;
    while (done < frames && !p.ended) {
        if (p.block_read == p.block_frames) {
            if (p.song_over) {
                p.ended = true;
                break;
            }
            mix_block(p);
            continue;
        }
        const uint32_t n =
            static_cast<uint32_t>(std::min<size_t>(frames - done, p.block_frames - p.block_read));
        hand_out(p, out, n, done, left_sum, right_sum);
        done += n;
    }
    return done;
}

} // namespace

uint32_t position_word(const SongState& song) {
    return (static_cast<uint32_t>(song.order) & 0xFFFF) << 16 |
           (static_cast<uint32_t>(song.row) & 0xFFFF);
}

size_t player_pull_s16(VexPlayer& p, int16_t* out, size_t frames, uint32_t& left_sum,
                       uint32_t& right_sum) {
    return pull(p, {out, nullptr}, frames, left_sum, right_sum);
}

size_t player_pull_f32(VexPlayer& p, float* out, size_t frames, uint32_t& left_sum,
                       uint32_t& right_sum) {
    return pull(p, {nullptr, out}, frames, left_sum, right_sum);
}

void player_mark_note_starts(VexPlayer& p) {
    for (uint32_t c = 0; c < p.play.module->channel_count; ++c)
        p.note_starts_seen[c] = p.play.channels[c].note_starts;
}

void player_drop_block(VexPlayer& p) {
    p.block_frames = p.block_read = p.block_first = 0;
    p.rows_in_block = 0;
    p.block_events = 0;
    p.song_over = p.ended = false;
}

void player_restart(VexPlayer& p) {
    seq_start_song(p.play);
    player_drop_block(p);
    player_mark_note_starts(p);
    if constexpr (NOTE_EVENTS)
        for (uint64_t& frame : p.note_frame) frame = 0;
    p.position_before = p.position = 0;
    p.call_events = 0;
    p.frames = p.start_frame = 0;
    p.play_time_ms = 0;
}

} // namespace vex
