// Effect-column effects, extended sub-commands and volume-column commands: handler tables indexed
// by command number. Handlers run inside row and tick processing on the rendering thread.
#pragma once

#include <cstdint>

namespace vex {

struct MusicChannel;
struct Cell;
struct Instrument;
struct Sample;

// What a handler is given. The saved values and jump_seen are meaningful at the row tick only.
struct FxContext {
    MusicChannel& channel;
    const Cell& cell;
    const Instrument& instrument;
    Sample& sample;
    bool& jump_seen;
    int32_t saved_period;
    int32_t saved_volume;
    int32_t saved_panning;
};

using FxHandler = void (*)(FxContext&);

constexpr int FX_ROW_COUNT = 33;  // effects 1..33, entry e - 1
constexpr int FX_TICK_COUNT = 30; // effects 0..29, entry e
extern const FxHandler fx_row_table[FX_ROW_COUNT];
extern const FxHandler fx_tick_table[FX_TICK_COUNT];

void fx_volume_column_row(FxContext& ctx, uint8_t byte);
void fx_volume_column_tick(FxContext& ctx, uint8_t byte);

} // namespace vex
