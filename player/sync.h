// The heard clock's side of starting a song (sync.cpp). Application thread only.
#pragma once

#include <cstdint>

namespace vex {

// The length of one pass of the song music_start is given, in frames; 0 when it is not known.
// Loads and scans the song on its own: call it while the player is idle, before the load.
uint64_t sync_pass_frames(const void* source, uint32_t length, uint32_t flags);

} // namespace vex
