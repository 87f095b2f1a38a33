// The intro's song: the bytes of an XM module, made at build time by vex_song_compose from
// compose.cpp. Pass them to music_start with SOURCE_MEMORY.
#pragma once

namespace vex {

extern const unsigned char intro_song[];
extern const unsigned intro_song_size; // bytes

} // namespace vex
