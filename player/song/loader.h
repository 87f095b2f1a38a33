// The XM loader: one front-to-back pass over the prepared InputSource into the song records,
// samples converted to 16-bit frames with guard frames, song state set to its start.
#pragma once

#include <cstddef>

namespace vex {

// Opens the source itself (it does not close it). False on any failure; title is always set.
bool xm_load();
// A zero-filled block from g_player.heap. On failure it does not return: the load ends at once.
void* xm_alloc(size_t bytes);

} // namespace vex
