// Shared pieces of the effect handlers (effects.cpp, effects_steps.cpp, extended.cpp): the
// oscillator and retrig tables, the parameter nibbles and the steps several effects use.
// Private to the engine and its tests.
#pragma once

#include "player/engine/effects.h"
#include "player/engine/wrap.h"
#include "player/song/module.h"

#include <cstdint>

namespace vex {

struct MusicChannel;

// The parameter's nibbles.
inline uint8_t param_x(const FxContext& ctx) {
    return ctx.cell.param >> 4;
}
inline uint8_t param_y(const FxContext& ctx) {
    return ctx.cell.param & 15;
}

// Positive half of the vibrato and tremolo sine, amplitude 127: round(127 sin(i pi / 32)).
inline constexpr int32_t VIBRATO_SINE[32] = {0,   12,  25,  37,  49,  60,  71,  81,  90,  98,  106,
                                             112, 117, 122, 125, 126, 127, 126, 125, 122, 117, 112,
                                             106, 98,  90,  81,  71,  60,  49,  37,  25,  12};

// New volume for each multi-retrig code 1..15; entry 0 (no change) is never looked up.
// trunc and floor differ for the negative volumes the unclamped channel volume allows.
using RetrigOp = int32_t (*)(int32_t);
inline constexpr RetrigOp RETRIG_VOLUME_OPS[16] = {
    [](int32_t v) { return v; },
    [](int32_t v) { return wrap_sub(v, 1); },
    [](int32_t v) { return wrap_sub(v, 2); },
    [](int32_t v) { return wrap_sub(v, 4); },
    [](int32_t v) { return wrap_sub(v, 8); },
    [](int32_t v) { return wrap_sub(v, 16); },
    [](int32_t v) { return wrap_mul(v, 2) / 3; }, // trunc
    [](int32_t v) { return v >> 1; },             // floor
    [](int32_t v) { return v; },
    [](int32_t v) { return wrap_add(v, 1); },
    [](int32_t v) { return wrap_add(v, 2); },
    [](int32_t v) { return wrap_add(v, 4); },
    [](int32_t v) { return wrap_add(v, 8); },
    [](int32_t v) { return wrap_add(v, 16); },
    [](int32_t v) { return wrap_mul(v, 3) >> 1; }, // floor
    [](int32_t v) { return wrap_mul(v, 2); },
};

// Oscillator value -127..127 at pos 0..63: shape 0 sine, 1 ramp down, 2 and 3 square.
int32_t fx_waveform(uint32_t pos, uint32_t shape);
void fx_vibrato_step(MusicChannel& channel);
void fx_tremolo_step(MusicChannel& channel);
void fx_tone_porta_step(MusicChannel& channel);
void fx_tremor_step(MusicChannel& channel);
// The tick slide of 5, 6 and A, from volslide_memory.
void fx_volume_slide(MusicChannel& channel);

// Effect 14: dispatch on the parameter's high nibble.
void fx_extended_row(FxContext& ctx);
void fx_extended_tick(FxContext& ctx);

} // namespace vex
