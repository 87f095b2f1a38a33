// The intro's song: the bytes of an XM module, made at build time by vex_song_compose from
// compose.cpp. Pass them to music_start with SOURCE_MEMORY.
#pragma once

namespace vex {

// In vex_intro_song only: the bytes as they are.
extern const unsigned char intro_song[];
extern const unsigned intro_song_size; // bytes

struct IntroSongBytes {
    const unsigned char* bytes; // null when the song could not be had
    unsigned size;
};
// The song for music_start: from vex_intro_song, the bytes above; from vex_intro_song_packed
// (the program's), unpacked from their zlib stream at each call.
IntroSongBytes intro_song_bytes();

} // namespace vex
