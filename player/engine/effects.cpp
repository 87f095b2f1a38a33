#include "player/engine/effects.h"

namespace vex {

namespace {
void fx_nothing(FxContext&) {}
} // namespace

// Placeholder tables: every effect does nothing until the handlers are written.
const FxHandler fx_row_table[FX_ROW_COUNT] = {
    fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing,
    fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing,
    fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing,
    fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing,
    fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing};
const FxHandler fx_tick_table[FX_TICK_COUNT] = {
    fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing,
    fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing,
    fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing,
    fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing, fx_nothing};

void fx_volume_column_row(FxContext&, uint8_t) {}
void fx_volume_column_tick(FxContext&, uint8_t) {}

} // namespace vex
