// Extended sub-commands (effect 14, by the parameter's high nibble) and volume-column commands.
#include "player/engine/channel.h"
#include "player/engine/effects.h"
#include "player/engine/effects_internal.h"
#include "player/engine/play_state.h"
#include "player/engine/voice.h"
#include "player/song/module.h"

namespace vex {

namespace {

constexpr uint8_t NO_UPDATE_START = static_cast<uint8_t>(~UPDATE_START);

void ex_nothing(FxContext&) {}

// E1, E2: fine portamento, row tick only, no period limit.
void ex_fine_porta_up(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    if (param_y(ctx)) ch.fine_up_memory = param_y(ctx);
    ch.period = wrap_sub(ch.period, ch.fine_up_memory * 4);
}

void ex_fine_porta_down(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    if (param_y(ctx)) ch.fine_down_memory = param_y(ctx);
    ch.period = wrap_add(ch.period, ch.fine_down_memory * 4);
}

// E4, E7: waveform control, vibrato in the low nibble, tremolo in the high one.
void ex_vibrato_control(FxContext& ctx) {
    ctx.channel.wave_control =
        static_cast<uint8_t>((ctx.channel.wave_control & 0xF0) | param_y(ctx));
}

void ex_tremolo_control(FxContext& ctx) {
    ctx.channel.wave_control =
        static_cast<uint8_t>((ctx.channel.wave_control & 0x0F) | (param_y(ctx) << 4));
}

// E5: the sample's finetune changes for every later note of it on any channel of this play.
void ex_set_finetune(FxContext& ctx) {
    ctx.finetune = static_cast<int8_t>(param_y(ctx));
}

// E6: pattern loop; the rows from E60 to E6y play y + 1 times.
void ex_pattern_loop(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    const uint8_t y = param_y(ctx);
    if (y == 0) {
        ch.loop_row = ctx.play.song.row;
    } else if (ch.loop_count == 0) {
        ch.loop_count = y;
        ctx.play.song.next_row = ch.loop_row;
    } else if (--ch.loop_count != 0) {
        ctx.play.song.next_row = ch.loop_row;
    }
}

// E8: coarse panning.
void ex_set_panning(FxContext& ctx) {
    ctx.channel.panning = param_y(ctx) * 16;
    ctx.channel.flags |= UPDATE_PANNING;
}

// EA, EB: fine volume slide; one signed memory, so EA0 and EB0 repeat either kind.
void ex_fine_volslide_up(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    if (param_y(ctx)) ch.fine_volslide_memory = static_cast<int8_t>(-param_y(ctx));
    ch.volume = wrap_sub(ch.volume, ch.fine_volslide_memory);
}

void ex_fine_volslide_down(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    if (param_y(ctx)) ch.fine_volslide_memory = static_cast<int8_t>(param_y(ctx));
    ch.volume = wrap_sub(ch.volume, ch.fine_volslide_memory);
}

// ED at the row tick: undo what the cell did to the sound and hold the note back.
void ex_note_delay_row(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    ch.period = ctx.saved_period;
    ch.volume = ctx.saved_volume;
    ch.panning = ctx.saved_panning;
    ch.flags = 0;
}

// EE: uses the speed as it is now, so a later F in the row does not stretch the delay.
void ex_pattern_delay(FxContext& ctx) {
    ctx.play.song.pattern_delay = param_y(ctx) * ctx.play.song.speed;
}

// Entry x - 1 for x = 1..14.
constexpr FxHandler EXTENDED_ROW_TABLE[14] = {
    ex_fine_porta_up,      // E1
    ex_fine_porta_down,    // E2
    ex_nothing,            // E3
    ex_vibrato_control,    // E4
    ex_set_finetune,       // E5
    ex_pattern_loop,       // E6
    ex_tremolo_control,    // E7
    ex_set_panning,        // E8
    ex_nothing,            // E9: ticks only
    ex_fine_volslide_up,   // EA
    ex_fine_volslide_down, // EB
    ex_nothing,            // EC: ticks only
    ex_note_delay_row,     // ED
    ex_pattern_delay,      // EE
};

// The delayed start of ED on tick y: the note starts as if its cell were read now.
void note_delay_start(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    voice_reset_note(ch, ctx.sample);
    ch.vol_env_value = ch.vol_env_value > 9 ? 64 : 0;
    ch.period = ch.note_period;
    ch.flags |= UPDATE_START | UPDATE_VOLUME | UPDATE_FREQUENCY;
    fx_volume_column_row(ctx, ctx.cell.volume_column);
}

// The volume column's slides, which act on every tick of the row, the row tick included.
// False when the byte is no slide.
bool volume_column_slide(MusicChannel& ch, uint8_t byte) {
    const uint8_t n = byte & 15;
    switch (byte >> 4) {
    case 0x6:
        ch.volume = wrap_sub(ch.volume, n);
        ch.flags |= UPDATE_VOLUME;
        return true;
    case 0x7:
        ch.volume = wrap_add(ch.volume, n);
        ch.flags |= UPDATE_VOLUME;
        return true;
    case 0xD:
        ch.panning = wrap_sub(ch.panning, n);
        ch.flags |= UPDATE_PANNING;
        return true;
    case 0xE:
        ch.panning = wrap_add(ch.panning, n);
        ch.flags |= UPDATE_PANNING;
        return true;
    default: return false;
    }
}

} // namespace

void fx_extended_row(FxContext& ctx) {
    const uint8_t x = ctx.cell.param >> 4;
    if (x >= 1 && x <= 14) EXTENDED_ROW_TABLE[x - 1](ctx);
}

void fx_extended_tick(FxContext& ctx) {
    MusicChannel& ch = ctx.channel;
    const int32_t y = param_y(ctx);
    switch (ctx.cell.param >> 4) {
    case 0x9: // retrigger
        if (y != 0 && ctx.play.song.tick % y == 0) {
            ch.flags |= UPDATE_START | UPDATE_VOLUME | UPDATE_FREQUENCY;
        }
        break;
    case 0xC: // note cut
        if (ctx.play.song.tick == y) {
            ch.volume = 0;
            ch.flags |= UPDATE_VOLUME;
        }
        break;
    case 0xD: // note delay: silent for the voice update until the note starts
        if (ctx.play.song.tick == y) {
            note_delay_start(ctx);
        } else {
            ch.flags = 0;
        }
        break;
    default: break;
    }
}

void fx_volume_column_row(FxContext& ctx, uint8_t byte) {
    MusicChannel& ch = ctx.channel;
    if (volume_column_slide(ch, byte)) return;
    const uint8_t n = byte & 15;
    switch (byte >> 4) {
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5:
        if (byte <= 0x50) ch.volume = byte - 16;
        break;
    case 0x8: ch.volume = wrap_sub(ch.volume, n); break;
    case 0x9: ch.volume = wrap_add(ch.volume, n); break;
    case 0xA: ch.vibrato_speed = n; break;
    case 0xB: ch.vibrato_depth = n; break;
    case 0xC:
        ch.panning = n * 16;
        ch.flags |= UPDATE_PANNING;
        break;
    case 0xF:
        if (n) ch.porta_speed = static_cast<uint8_t>(n * 16);
        ch.porta_target = ch.note_period;
        ch.flags &= NO_UPDATE_START;
        break;
    default: break;
    }
}

void fx_volume_column_tick(FxContext& ctx, uint8_t byte) {
    MusicChannel& ch = ctx.channel;
    if (volume_column_slide(ch, byte)) return;
    switch (byte >> 4) {
    case 0xB:
        ch.vibrato_depth = byte & 15;
        fx_vibrato_step(ch);
        break;
    case 0xF: fx_tone_porta_step(ch); break;
    default: break;
    }
}

} // namespace vex
