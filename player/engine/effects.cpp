// Effect-column handlers and the two tables the sequencer indexes by effect number. Extended
// sub-commands and the volume column are in extended.cpp; the shared steps in effects_steps.cpp.
#include "player/engine/effects.h"

#include "player/engine/channel.h"
#include "player/engine/effects_internal.h"
#include "player/engine/mixer.h"
#include "player/engine/play_state.h"
#include "player/engine/sequencer.h"
#include "player/engine/voice.h"
#include "player/song/module.h"

namespace vex {

namespace {

void fx_nothing(FxContext&) {}

// 0: arpeggio.
void fx_arpeggio_tick(FxContext& ctx) {
    const uint8_t xy = ctx.cell.param;
    if (xy == 0) return;
    MusicChannel& ch = ctx.channel;
    const int32_t phase = ctx.play.song.tick % 3;
    if (phase != 0) {
        const int32_t s = phase == 1 ? xy >> 4 : xy & 15;
        if (ctx.play.module->flags & FLAG_LINEAR_FREQUENCIES) {
            ch.period_delta = 64 * s;
        } else {
            const int32_t n = ch.real_note;
            ch.period_delta =
                voice_amiga_period(n + s, ctx.finetune) - voice_amiga_period(n, ctx.finetune);
        }
    }
    ch.flags |= UPDATE_FREQUENCY;
}

// 1, 2: portamento up and down, one memory for both.
void fx_porta_memory_row(FxContext& ctx) {
    if (ctx.cell.param) ctx.channel.porta_memory = ctx.cell.param;
}

void porta_slide(MusicChannel& ch, int32_t amount) {
    ch.period = wrap_add(ch.period, amount);
    if (ch.period < 1) ch.period = 1;
    ch.period_delta = 0;
    ch.flags |= UPDATE_FREQUENCY;
}

void fx_porta_up_tick(FxContext& ctx) {
    porta_slide(ctx.channel, -ctx.channel.porta_memory * 4);
}
void fx_porta_down_tick(FxContext& ctx) {
    porta_slide(ctx.channel, ctx.channel.porta_memory * 4);
}

// 3, 5: the note of the cell only sets the target.
void tone_porta_setup(MusicChannel& ch) {
    ch.porta_target = ch.note_period;
    ch.flags &= static_cast<uint8_t>(~(UPDATE_START | UPDATE_FREQUENCY));
}

void fx_tone_porta_row(FxContext& ctx) {
    if (ctx.cell.param) ctx.channel.porta_speed = ctx.cell.param;
    tone_porta_setup(ctx.channel);
}

void fx_tone_porta_tick(FxContext& ctx) {
    fx_tone_porta_step(ctx.channel);
}

// 4: vibrato.
void fx_vibrato_row(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    if (param_x(ctx)) ch.vibrato_speed = param_x(ctx);
    if (param_y(ctx)) ch.vibrato_depth = param_y(ctx);
    fx_vibrato_step(ch);
}

void fx_vibrato_tick(FxContext& ctx) {
    fx_vibrato_step(ctx.channel);
}

// 5, 6, A: one volume slide memory.
void volslide_memory_row(FxContext& ctx) {
    if (ctx.cell.param) ctx.channel.volslide_memory = ctx.cell.param;
}

void fx_porta_volslide_row(FxContext& ctx) {
    volslide_memory_row(ctx);
    tone_porta_setup(ctx.channel);
}

void fx_porta_volslide_tick(FxContext& ctx) {
    fx_tone_porta_step(ctx.channel);
    fx_volume_slide(ctx.channel);
}

void fx_vibrato_volslide_row(FxContext& ctx) {
    volslide_memory_row(ctx);
    fx_vibrato_step(ctx.channel);
}

void fx_vibrato_volslide_tick(FxContext& ctx) {
    fx_vibrato_step(ctx.channel);
    fx_volume_slide(ctx.channel);
}

void fx_volslide_tick(FxContext& ctx) {
    fx_volume_slide(ctx.channel);
}

// 7: tremolo.
void fx_tremolo_row(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    if (param_x(ctx)) ch.tremolo_speed = param_x(ctx);
    if (param_y(ctx)) ch.tremolo_depth = param_y(ctx);
}

void fx_tremolo_tick(FxContext& ctx) {
    fx_tremolo_step(ctx.channel);
}

// 8: set panning.
void fx_set_panning_row(FxContext& ctx) {
    ctx.channel.panning = ctx.cell.param;
    ctx.channel.flags |= UPDATE_PANNING;
}

// 9: sample offset, taken by the voice's next start.
void fx_sample_offset_row(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    if (ctx.cell.param) ch.offset_memory = ctx.cell.param * 256u;
    const uint32_t end = ctx.sample.loop_start + ctx.sample.loop_length;
    if (ch.offset_memory < end) {
        ch.voice->start_offset = ch.offset_memory;
    } else {
        // Nothing to play past the end: the cell's note is dropped, a sound already playing
        // goes on.
        ch.flags &= static_cast<uint8_t>(~UPDATE_START);
        ch.voice->start_offset = 0;
    }
}

// B: position jump.
void fx_position_jump_row(FxContext& ctx) {
    ctx.play.song.next_row = 0;
    ctx.play.song.next_order = ctx.cell.param;
    ctx.jump_seen = true;
    if (ctx.play.song.next_order >= ctx.play.module->song_length) ctx.play.song.next_order = 0;
}

// C: set volume, not limited to 64.
void fx_set_volume_row(FxContext& ctx) {
    ctx.channel.volume = ctx.cell.param;
}

// D: pattern break; the digits are read as decimal, each nibble up to 15.
void fx_pattern_break_row(FxContext& ctx) {
    ctx.play.song.next_row = param_x(ctx) * 10 + param_y(ctx);
    if (ctx.jump_seen) return;
    ctx.play.song.next_order = ctx.play.song.order + 1;
    if (ctx.play.song.next_order >= ctx.play.module->song_length) ctx.play.song.next_order = 0;
}

// F: speed below 32, tempo from 32.
void fx_speed_tempo_row(FxContext& ctx) {
    if (ctx.cell.param < 32) {
        ctx.play.song.speed = ctx.cell.param;
    } else {
        seq_set_tempo(ctx.play, ctx.cell.param);
    }
}

// G, H: global volume, unclamped; the voice update picks it up when it next recomputes volume.
void fx_global_volume_row(FxContext& ctx) {
    ctx.play.song.global_volume = ctx.cell.param;
}

void fx_global_slide_row(FxContext& ctx) {
    if (ctx.cell.param) ctx.play.song.global_slide_memory = ctx.cell.param;
}

void fx_global_slide_tick(FxContext& ctx) {
    const uint8_t m = ctx.play.song.global_slide_memory;
    if (m >> 4) {
        ctx.play.song.global_volume = wrap_add(ctx.play.song.global_volume, m >> 4);
    } else {
        ctx.play.song.global_volume = wrap_sub(ctx.play.song.global_volume, m & 15);
    }
}

// L: set volume envelope position, after the row's envelope step.
void fx_envelope_position_row(FxContext& ctx) {
    const Instrument& ins = ctx.instrument;
    if (!(ins.volume_envelope_flags & ENV_ON)) return;
    MusicChannel& ch = ctx.channel;
    const EnvelopePoint* pt = ins.volume_envelope;
    // Only the stored points exist, whatever count the file gave.
    const uint32_t n =
        ins.volume_point_count < ENVELOPE_POINTS ? ins.volume_point_count : ENVELOPE_POINTS;
    const uint16_t xx = ctx.cell.param;
    uint32_t i = 0;
    while (i + 1 < n && xx > pt[i + 1].time) ++i;
    if (i + 1 >= n) {
        ch.vol_env_done = 1;
        // The loader switches envelopes of fewer than two points off, so n - 1 is a point.
        ch.vol_env_value = pt[n - 1].value;
        return;
    }
    const int32_t dt = pt[i + 1].time - pt[i].time;
    const int64_t dv = pt[i + 1].value - pt[i].value;
    ch.vol_env_done = 0;
    ch.vol_env_pos = xx;
    ch.vol_env_slope = dt == 0 ? 0 : static_cast<int32_t>(dv * 65536 / dt);
    ch.vol_env_acc =
        wrap_add(wrap_mul(pt[i].value, 65536), wrap_mul(xx - pt[i].time, ch.vol_env_slope));
    ch.vol_env_value = static_cast<int32_t>(static_cast<uint32_t>(ch.vol_env_acc) >> 16);
    ch.vol_env_point = static_cast<int32_t>(i + 1);
}

// P: panning slide, the one panning change that clamps.
void fx_panslide_row(FxContext& ctx) {
    if (!ctx.cell.param) return;
    ctx.channel.panslide_memory = ctx.cell.param;
    ctx.channel.flags |= UPDATE_PANNING;
}

void fx_panslide_tick(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    const uint8_t m = ch.panslide_memory;
    const int64_t pan = ch.panning;
    if (m >> 4) {
        ch.panning = static_cast<int32_t>(pan + (m >> 4) > 255 ? 255 : pan + (m >> 4));
    } else {
        ch.panning = static_cast<int32_t>(pan - (m & 15) < 0 ? 0 : pan - (m & 15));
    }
    ch.flags |= UPDATE_PANNING;
}

// R: multi retrig; never on the row tick.
void fx_retrig_row(FxContext& ctx) {
    if (!ctx.cell.param) return;
    ctx.channel.retrig_volume = param_x(ctx);
    ctx.channel.retrig_interval = param_y(ctx);
}

void fx_retrig_tick(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    if (ch.retrig_interval == 0 || ctx.play.song.tick % ch.retrig_interval != 0) return;
    ch.flags |= UPDATE_START;
    if (ch.retrig_volume & 15) {
        ch.flags |= UPDATE_VOLUME;
        ch.volume = RETRIG_VOLUME_OPS[ch.retrig_volume & 15](ch.volume);
    }
}

// T: tremor, stepping on the row tick too.
void fx_tremor_row(FxContext& ctx) {
    if (ctx.cell.param) {
        ctx.channel.tremor_on = param_x(ctx);
        ctx.channel.tremor_off = param_y(ctx);
    }
    fx_tremor_step(ctx.channel);
}

void fx_tremor_tick(FxContext& ctx) {
    fx_tremor_step(ctx.channel);
}

// X: extra fine portamento, X1 up and X2 down, each with its own memory.
void fx_xfine_porta_row(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    const uint8_t y = param_y(ctx);
    switch (param_x(ctx)) {
    case 1:
        if (y) ch.xfine_up_memory = y;
        ch.period = wrap_sub(ch.period, ch.xfine_up_memory);
        break;
    case 2:
        if (y) ch.xfine_down_memory = y;
        ch.period = wrap_add(ch.period, ch.xfine_down_memory);
        break;
    default: break;
    }
}

} // namespace

// Entry e - 1 for effect e = 1..33.
const FxHandler fx_row_table[FX_ROW_COUNT] = {
    fx_porta_memory_row,      // 1
    fx_porta_memory_row,      // 2
    fx_tone_porta_row,        // 3
    fx_vibrato_row,           // 4
    fx_porta_volslide_row,    // 5
    fx_vibrato_volslide_row,  // 6
    fx_tremolo_row,           // 7
    fx_set_panning_row,       // 8
    fx_sample_offset_row,     // 9
    volslide_memory_row,      // A
    fx_position_jump_row,     // B
    fx_set_volume_row,        // C
    fx_pattern_break_row,     // D
    fx_extended_row,          // E
    fx_speed_tempo_row,       // F
    fx_global_volume_row,     // G
    fx_global_slide_row,      // H
    fx_nothing,               // I
    fx_nothing,               // J
    fx_nothing,               // K: the key-off is the sequencer's
    fx_envelope_position_row, // L
    fx_nothing,               // M
    fx_nothing,               // N
    fx_nothing,               // O
    fx_panslide_row,          // P
    fx_nothing,               // Q
    fx_retrig_row,            // R
    fx_nothing,               // S
    fx_tremor_row,            // T
    fx_nothing,               // U
    fx_nothing,               // V
    fx_nothing,               // W
    fx_xfine_porta_row,       // X
};

// Entry e for effect e = 0..29.
const FxHandler fx_tick_table[FX_TICK_COUNT] = {
    fx_arpeggio_tick,         // 0
    fx_porta_up_tick,         // 1
    fx_porta_down_tick,       // 2
    fx_tone_porta_tick,       // 3
    fx_vibrato_tick,          // 4
    fx_porta_volslide_tick,   // 5
    fx_vibrato_volslide_tick, // 6
    fx_tremolo_tick,          // 7
    fx_nothing,               // 8
    fx_nothing,               // 9
    fx_volslide_tick,         // A
    fx_nothing,               // B
    fx_nothing,               // C
    fx_nothing,               // D
    fx_extended_tick,         // E
    fx_nothing,               // F
    fx_nothing,               // G
    fx_global_slide_tick,     // H
    fx_nothing,               // I
    fx_nothing,               // J
    fx_nothing,               // K
    fx_nothing,               // L
    fx_nothing,               // M
    fx_nothing,               // N
    fx_nothing,               // O
    fx_panslide_tick,         // P
    fx_nothing,               // Q
    fx_retrig_tick,           // R
    fx_nothing,               // S
    fx_tremor_tick,           // T
};

} // namespace vex
