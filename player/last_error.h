// The reason behind music_last_error (<vexomarin/music_sync.h>). Application thread only.
#pragma once

namespace vex {

// Copies text (truncated to what the store holds); "" for a success.
void set_last_error(const char* text);

} // namespace vex
