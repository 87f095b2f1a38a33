#include "player/engine/sequencer.h"
#include "player/engine/channel.h"
#include "player/engine/effects.h"
#include "player/engine/mixer.h"
#include "player/engine/pass.h"
#include "player/engine/voice.h"
#include "player/engine/wrap.h"
#include "player/song/module.h"

#include <cstring>

namespace vex {

namespace {

// Stands in for the instrument of a song that has none: no envelopes, no fade-out, and every
// keymap slot 0 names no sample, so each note plays SILENT_SAMPLE.
const Instrument NO_INSTRUMENT{};

inline void trace(const PlayState& play, uint32_t channel_index) {
    if (play.trace_hook) play.trace_hook(channel_index, play.trace_user);
}

// A row with nothing to process leaves the channels as they are; the trace still has their lines,
// since the notes sound on through it.
void trace_unprocessed(const PlayState& play) {
    for (uint32_t c = 0; play.trace_hook && c < play.module->channel_count; ++c) trace(play, c);
}

// The cells of the current row, or null when nothing is to be processed: an empty pattern, or a
// row the pattern does not have (a break past its end).
const Cell* current_row_cells(const PlayState& play) {
    const Module& m = *play.module;
    const Pattern& p = m.patterns[m.order_table[play.song.order]];
    if (p.cells == nullptr || play.song.row < 0 || play.song.row >= p.row_count) return nullptr;
    return p.cells + static_cast<uint32_t>(play.song.row) * m.channel_count;
}

void fade_out(MusicChannel& ch, const Instrument& ins) {
    const int32_t faded = ch.fade_volume - ins.fadeout;
    ch.fade_volume = faded < 0 ? 0 : faded;
}

void reset_for_instrument(MusicChannel& ch, const Sample& sample) {
    voice_reset_note(ch, sample);
    ch.panning = sample.panning;
    ch.vol_env_value = 64;
    ch.pan_env_value = 32;
    ch.flags |= UPDATE_VOLUME | UPDATE_PANNING;
}

void process_row_channel(PlayState& play, uint32_t index, const Cell& cell, bool& jump_seen) {
    MusicChannel& ch = play.channels[index];
    const bool tone_porta = cell.effect == FX_TONE_PORTA || cell.effect == FX_TONE_PORTA_VOLSLIDE ||
                            cell.volume_column >= 0xF0;
    const bool has_note = cell.note >= 1 && cell.note < NOTE_KEY_OFF;
    if (!tone_porta) {
        if (cell.instrument >= 1 && cell.instrument <= 128) ch.instrument = cell.instrument - 1;
        if (has_note) ch.note = cell.note - 1;
    }
    const SeqLookup found = seq_lookup(play, ch);
    const Instrument& ins = *found.instrument;
    const Sample& sample = *found.sample;
    FxContext ctx{play,      ch,        cell,      ins,       sample, *found.finetune,
                  jump_seen, ch.period, ch.volume, ch.panning};

    // A tremolo's last offset stays in the volume once another effect follows it.
    if (cell.effect != FX_TREMOLO && ch.last_effect == FX_TREMOLO)
        ch.volume = wrap_add(ch.volume, ch.volume_delta);
    ch.last_effect = cell.effect;
    ch.volume_delta = 0;
    ch.period_delta = 0;
    ch.flags = UPDATE_FREQUENCY | UPDATE_VOLUME;

    if (has_note) {
        const int32_t n = (cell.note - 1) + sample.relative_note;
        ch.real_note = static_cast<uint8_t>(n);
        ch.note_period = (play.module->flags & FLAG_LINEAR_FREQUENCIES)
                             ? voice_linear_period(n, ctx.finetune)
                             : voice_amiga_period(n, ctx.finetune);
        if (!tone_porta) ch.period = ch.note_period;
        ch.flags |= UPDATE_START;
    }
    if (cell.instrument != 0) reset_for_instrument(ch, sample);

    fx_volume_column_row(ctx, cell.volume_column);
    if (cell.note >= NOTE_KEY_OFF || cell.effect == FX_KEY_OFF) ch.released = 1;
    if (cell.note >= NOTE_KEY_OFF) ch.last_note = NOTE_KEY_OFF;
    if (ins.volume_envelope_flags & ENV_ON) {
        voice_envelope_step(ch, ins, Envelope::volume);
    } else if (ch.released) {
        ch.vol_env_value = 0;
    }
    if (ins.panning_envelope_flags & ENV_ON) voice_envelope_step(ch, ins, Envelope::panning);
    if (ch.released) fade_out(ch, ins);
    if (cell.effect >= 1 && cell.effect <= FX_ROW_COUNT) fx_row_table[cell.effect - 1](ctx);
    voice_update(play, ch, sample, ins);
    trace(play, index);
}

void process_tick_channel(PlayState& play, uint32_t index, const Cell& cell) {
    MusicChannel& ch = play.channels[index];
    const SeqLookup found = seq_lookup(play, ch);
    const Instrument& ins = *found.instrument;
    const Sample& sample = *found.sample;
    bool jump_seen = false; // row-tick state only
    FxContext ctx{play,      ch,        cell,      ins,       sample, *found.finetune,
                  jump_seen, ch.period, ch.volume, ch.panning};

    ch.volume_delta = 0;
    ch.period_delta = 0;
    ch.flags = 0;
    if (ins.volume_envelope_flags & ENV_ON) voice_envelope_step(ch, ins, Envelope::volume);
    if (ins.panning_envelope_flags & ENV_ON) voice_envelope_step(ch, ins, Envelope::panning);
    if (ch.released) {
        fade_out(ch, ins);
        ch.flags |= UPDATE_VOLUME;
    }
    fx_volume_column_tick(ctx, cell.volume_column);
    if (cell.effect < FX_TICK_COUNT) fx_tick_table[cell.effect](ctx);
    voice_update(play, ch, sample, ins);
    trace(play, index);
}

// Chooses the position after the row just processed; false when a no-loop song has ended.
bool advance_position(PlayState& play) {
    const Module& g_module = *play.module;
    SongState& g_song = play.song;
    const Pattern& p = g_module.patterns[g_module.order_table[g_song.order]];
    if (static_cast<int16_t>(g_song.row + 1) < static_cast<int16_t>(p.row_count)) {
        g_song.next_row = g_song.row + 1;
    } else if (g_song.order + 1 < g_module.song_length) {
        g_song.next_order = g_song.order + 1;
        g_song.next_row = 0;
    } else {
        if (play.no_loop) return false;
        g_song.next_order =
            g_module.restart_position < g_module.song_length ? g_module.restart_position : 0;
        g_song.next_row = 0;
        if (play.one_pass) play.pass.wraps = true;
    }
    return true;
}

} // namespace

SeqLookup seq_lookup(PlayState& play, const MusicChannel& channel) {
    const Module& m = *play.module;
    if ((m.instrument_count & 0xFF) == 0) return {&NO_INSTRUMENT, &SILENT_SAMPLE, play.finetunes};
    const Instrument& ins = m.instruments[channel.instrument];
    const uint8_t slot = ins.keymap[channel.note];
    const Sample* sample = slot < MAX_SAMPLES_PER_INSTRUMENT ? ins.samples[slot] : nullptr;
    if (!sample) return {&ins, &SILENT_SAMPLE, play.finetunes};
    return {&ins, sample,
            play.finetunes + 1 + uint32_t{channel.instrument} * MAX_SAMPLES_PER_INSTRUMENT + slot};
}

void seq_process_row(PlayState& play) {
    const Cell* cells = current_row_cells(play);
    if (!cells) return trace_unprocessed(play);
    bool jump_seen = false;
    for (uint32_t c = 0; c < play.module->channel_count; ++c)
        process_row_channel(play, c, cells[c], jump_seen);
}

void seq_process_tick(PlayState& play) {
    const Cell* cells = current_row_cells(play);
    if (!cells) return trace_unprocessed(play);
    for (uint32_t c = 0; c < play.module->channel_count; ++c)
        process_tick_channel(play, c, cells[c]);
}

void seq_start_song(PlayState& play) {
    const Module& m = *play.module;
    const uint32_t channels = m.channel_count;
    std::memset(static_cast<void*>(play.voices), 0, sizeof(MixerVoice) * 2 * channels);
    std::memset(static_cast<void*>(play.channels), 0, sizeof(MusicChannel) * channels);
    for (uint32_t k = 0; k < channels; ++k) {
        play.voices[2 * k].step_integer = 1;
        play.channels[k].voice = &play.voices[2 * k];
    }
    play.finetunes[0] = SILENT_SAMPLE.finetune;
    for (uint32_t i = 0; i < (m.instrument_count & 0xFFu); ++i)
        for (uint32_t j = 0; j < MAX_SAMPLES_PER_INSTRUMENT; ++j) {
            const Sample* s = m.instruments[i].samples[j];
            play.finetunes[1 + i * MAX_SAMPLES_PER_INSTRUMENT + j] = s ? s->finetune : 0;
        }

    play.song = SongState{};
    seq_set_tempo(play, m.default_bpm);
    play.song.global_volume = 64;
    play.song.speed = m.default_speed;
    // next_order = next_row = 0: the first tick starts at order 0, row 0.
    play.jump_request = 0;
    pass_reset(play.pass);
}

uint32_t seq_samples_per_tick(uint32_t rate, uint32_t bpm) {
    // 2.5 s: 120000 frames at 48000 frames/s; a tempo of 0 from the file gives that whole.
    // At least a frame, so that time moves (a file's tempo can ask for less at a low rate). Both
    // products fit 32 bits: rate up to 192000, bpm up to 65535.
    const uint32_t frames = rate * 5 / (2 * (bpm == 0 ? 1 : bpm));
    return frames == 0 ? 1 : frames;
}

void seq_set_tempo(PlayState& play, uint32_t bpm) {
    play.song.samples_per_tick = seq_samples_per_tick(play.rate, bpm);
}

bool seq_tick_step(PlayState& play) {
    SongState& g_song = play.song;
    if (g_song.tick == 0) {
        // A jump arrives whole, as one word, and wins over the position that the previous row
        // chose.
        const uint32_t jump = play.jump_request;
        play.jump_request = 0;
        if (jump & JUMP_PENDING) {
            g_song.next_order = static_cast<int32_t>(jump & ~JUMP_PENDING);
            g_song.next_row = 0;
            pass_reset(play.pass); // the listener chose where to go on: a new pass from there
        }
        if (g_song.next_order >= 0) g_song.order = g_song.next_order;
        if (g_song.next_row >= 0) g_song.row = g_song.next_row;
        g_song.next_order = -1;
        g_song.next_row = -1;
        // A pass ends before the row that would repeat is processed: its first frame is the cut.
        if (play.one_pass && !pass_enter_row(play.pass, g_song.order, g_song.row)) return false;
        seq_process_row(play);
        if (play.one_pass)
            pass_after_row(play.pass, g_song.order, g_song.row, g_song.next_order, g_song.next_row);
        if (g_song.next_row == -1 && !advance_position(play)) return false;
    } else {
        seq_process_tick(play);
    }
    g_song.tick += 1;
    if (g_song.tick >= g_song.speed + g_song.pattern_delay) {
        g_song.tick = 0;
        g_song.pattern_delay = 0;
    }
    return true;
}

} // namespace vex
