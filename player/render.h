// Pieces of block rendering (render.cpp) exposed for tests; out_render_block itself is declared
// in control.h.
#pragma once

#include <cstdint>

namespace vex {

// One mix word to a 16-bit output sample: |s| / 16320 rounded half up in magnitude, clamped to
// 32767, scaled by the master volume (32768 = unity), sign restored.
int16_t out_convert_sample(int32_t s, uint32_t master_volume);

} // namespace vex
