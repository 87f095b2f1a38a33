#include "player/engine/sequencer.h"
#include "player/engine/channel.h"
#include "player/engine/effects.h"
#include "player/engine/mixer.h"
#include "player/engine/pass.h"
#include "player/engine/voice.h"
#include "player/engine/wrap.h"
#include "player/song/heap.h"
#include "player/song/module.h"

#include <atomic>
#include <cstddef>

namespace vex {

SongState g_song;

namespace {

// Stands in for the instrument of a song that has none: no envelopes, no fade-out, and every
// keymap slot 0 names no sample, so each note plays silent_sample.
const Instrument NO_INSTRUMENT{};

SeqTraceHook trace_hook = nullptr;
void* trace_user = nullptr;

size_t aligned(size_t bytes) {
    return (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

inline void trace(uint32_t channel_index) {
    if (trace_hook) trace_hook(channel_index, trace_user);
}

// The cells of the current row, or null when nothing is to be processed: an empty pattern, or a
// row the pattern does not have (a break past its end).
const Cell* current_row_cells() {
    const Pattern& p = g_module.patterns[g_module.order_table[g_song.order]];
    if (p.cells == nullptr || g_song.row < 0 || g_song.row >= p.row_count) return nullptr;
    return p.cells + static_cast<uint32_t>(g_song.row) * g_module.channel_count;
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

void process_row_channel(uint32_t index, const Cell& cell, bool& jump_seen) {
    MusicChannel& ch = g_module.channels[index];
    const bool tone_porta = cell.effect == FX_TONE_PORTA || cell.effect == FX_TONE_PORTA_VOLSLIDE ||
                            cell.volume_column >= 0xF0;
    const bool has_note = cell.note >= 1 && cell.note < NOTE_KEY_OFF;
    if (!tone_porta) {
        if (cell.instrument >= 1 && cell.instrument <= 128) ch.instrument = cell.instrument - 1;
        if (has_note) ch.note = cell.note - 1;
    }
    const SeqLookup found = seq_lookup(ch);
    const Instrument& ins = *found.instrument;
    Sample& sample = *found.sample;
    FxContext ctx{ch, cell, ins, sample, jump_seen, ch.period, ch.volume, ch.panning};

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
        ch.note_period = (g_module.flags & FLAG_LINEAR_FREQUENCIES)
                             ? voice_linear_period(n, sample.finetune)
                             : voice_amiga_period(n, sample.finetune);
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
    voice_update(ch, sample, ins);
    trace(index);
}

void process_tick_channel(uint32_t index, const Cell& cell) {
    MusicChannel& ch = g_module.channels[index];
    const SeqLookup found = seq_lookup(ch);
    const Instrument& ins = *found.instrument;
    Sample& sample = *found.sample;
    bool jump_seen = false; // row-tick state only
    FxContext ctx{ch, cell, ins, sample, jump_seen, ch.period, ch.volume, ch.panning};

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
    voice_update(ch, sample, ins);
    trace(index);
}

// Chooses the position after the row just processed; false when a no-loop song has ended.
bool advance_position(const SeqRequests& requests) {
    const Pattern& p = g_module.patterns[g_module.order_table[g_song.order]];
    if (static_cast<int16_t>(g_song.row + 1) < static_cast<int16_t>(p.row_count)) {
        g_song.next_row = g_song.row + 1;
    } else if (g_song.order + 1 < g_module.song_length) {
        g_song.next_order = g_song.order + 1;
        g_song.next_row = 0;
    } else {
        if (requests.no_loop) return false;
        g_song.next_order =
            g_module.restart_position < g_module.song_length ? g_module.restart_position : 0;
        g_song.next_row = 0;
        if (requests.one_pass) g_pass.wraps = true;
    }
    return true;
}

} // namespace

SeqLookup seq_lookup(const MusicChannel& channel) {
    if ((g_module.instrument_count & 0xFF) == 0) return {&NO_INSTRUMENT, &silent_sample};
    const Instrument& ins = g_module.instruments[channel.instrument];
    const uint8_t slot = ins.keymap[channel.note];
    Sample* sample = slot < MAX_SAMPLES_PER_INSTRUMENT ? ins.samples[slot] : nullptr;
    return {&ins, sample ? sample : &silent_sample};
}

void seq_process_row() {
    const Cell* cells = current_row_cells();
    if (!cells) return;
    bool jump_seen = false;
    for (uint32_t c = 0; c < g_module.channel_count; ++c)
        process_row_channel(c, cells[c], jump_seen);
}

void seq_process_tick() {
    const Cell* cells = current_row_cells();
    if (!cells) return;
    for (uint32_t c = 0; c < g_module.channel_count; ++c) process_tick_channel(c, cells[c]);
}

bool seq_start_song(SongHeap* heap) {
    // Each channel's two voices and its playing state, in one block from the song's heap.
    const uint32_t channels = g_module.channel_count;
    const size_t voices_bytes = aligned(sizeof(MixerVoice) * 2 * channels);
    auto* block =
        static_cast<uint8_t*>(heap_alloc(heap, voices_bytes + sizeof(MusicChannel) * channels));
    if (!block) return false;
    g_module.voices = reinterpret_cast<MixerVoice*>(block);
    g_module.channels = reinterpret_cast<MusicChannel*>(block + voices_bytes);
    for (uint32_t k = 0; k < channels; ++k) {
        g_module.voices[2 * k].step_integer = 1;
        g_module.channels[k].voice = &g_module.voices[2 * k];
    }

    g_song = SongState{};
    seq_set_tempo(g_module.default_bpm);
    g_song.global_volume = 64;
    g_song.speed = g_module.default_speed;
    // next_order = next_row = 0: the first tick starts at order 0, row 0.
    pass_reset();
    return true;
}

void seq_set_tempo(uint32_t bpm) {
    // 120000 frames are 2.5 s at 48000 frames/s; a tempo of 0 from the file gives that whole.
    g_song.samples_per_tick = bpm == 0 ? 120000 : 120000 / bpm;
}

bool seq_tick_step(const SeqRequests& requests) {
    if (g_song.tick == 0) {
        // A jump from the application arrives whole, as one word, and wins over the position
        // that the previous row chose.
        const uint32_t jump = requests.jump_request->exchange(0, std::memory_order_relaxed);
        if (jump & JUMP_PENDING) {
            g_song.next_order = static_cast<int32_t>(jump & ~JUMP_PENDING);
            g_song.next_row = 0;
            pass_reset(); // the listener chose where to go on: a new pass from there
        }
        if (g_song.next_order >= 0) g_song.order = g_song.next_order;
        if (g_song.next_row >= 0) g_song.row = g_song.next_row;
        g_song.next_order = -1;
        g_song.next_row = -1;
        // A pass ends before the row that would repeat is processed: its first frame is the cut.
        if (requests.one_pass && !pass_enter_row(g_song.order, g_song.row)) return false;
        seq_process_row();
        if (requests.one_pass)
            pass_after_row(g_song.order, g_song.row, g_song.next_order, g_song.next_row);
        if (g_song.next_row == -1 && !advance_position(requests)) return false;
    } else {
        seq_process_tick();
    }
    g_song.tick += 1;
    if (g_song.tick >= g_song.speed + g_song.pattern_delay) {
        g_song.tick = 0;
        g_song.pattern_delay = 0;
    }
    return true;
}

void seq_set_trace_hook(SeqTraceHook hook, void* user) {
    trace_hook = hook;
    trace_user = user;
}

} // namespace vex
