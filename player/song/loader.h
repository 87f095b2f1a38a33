// The XM loader: one front-to-back pass over the prepared InputSource into the song records,
// samples converted to 16-bit frames with guard frames. The play state is not touched: the
// sequencer sets it up for the loaded song (seq_start_song).
#pragma once

#include <cstddef>

namespace vex {

struct SongHeap;

// Why a load failed, in a few words a user can act on.
struct LoadFailure {
    char text[96];
};

// Opens the source itself (it does not close it) and takes every block from heap. False on any
// failure, with failure.text set ("" after a success); title is always set.
bool xm_load(SongHeap* heap, LoadFailure& failure);
// A zero-filled block from the heap of the load in progress. On failure it does not return: the
// load ends at once.
void* xm_alloc(size_t bytes);

} // namespace vex
