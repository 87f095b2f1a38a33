// The heard clock's side of starting a song (sync.cpp). Application thread only.
#pragma once

#include <cstdint>

namespace vex {

// The length of one pass of the song just loaded, in frames; 0 when it is not known.
uint64_t sync_pass_frames();

} // namespace vex
