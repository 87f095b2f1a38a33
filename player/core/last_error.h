// The reason behind music_last_error and music_last_error_code (<vexomarin/music.h>).
// Application thread only.
#pragma once

namespace vex {

// Keeps the VexError and its words (truncated to what the store holds); VEX_OK and "" for a
// success.
void set_last_error(int code, const char* text);

} // namespace vex
