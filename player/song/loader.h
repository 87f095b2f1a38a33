// The XM loader: one front-to-back pass over a prepared InputSource into a song's records,
// samples converted to 16-bit frames with guard frames, names kept. Loads on different threads
// may run at once: all a load touches is its own source, heap and song.
#pragma once

#include <cstddef>

struct VexSong;

namespace vex {

struct InputSource;
struct SongHeap;

// Why a load failed: a VexError and the words a user can act on.
struct LoadFailure {
    int code;
    char text[128];
    char title[24]; // the song's name as far as it was read
};

// Opens the source itself (it does not close it) and takes every block from heap; the song's
// records, names and title are filled in (the title also on a failure, as far as it was read).
// False on any failure, with failure set (code VEX_OK and "" after a success).
bool xm_load(InputSource& source, SongHeap* heap, VexSong& song, LoadFailure& failure);

} // namespace vex
