/*
 * Defines global song storage, zero-filled before any code runs.
 */
#include "player/song/module.h"

namespace vex {

Module g_module;
char title[24];
// Its length starts at 0, so no frames.
Sample silent_sample;

} // namespace vex
