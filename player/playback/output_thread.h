// The output thread (output_thread.cpp).
#pragma once

#include <cstdint>

namespace vex {

// The output thread's body: polls the device and renders each block it has finished with. Once
// the song has ended it fills those blocks with silence, and when the device has played the last
// block with sound it releases the song, closes the device and returns.
void out_thread_main();

// The device byte count at which it has played all the sound, when ring block `block` was the
// last rendered one, holding `frames` frames of the song (0: none, the sound ended before it)
// and `played` was the byte count when the thread last polled. block is never the block playing
// then, except at the start, where both are block 0 and played is 0.
uint32_t out_sound_end_bytes(uint32_t played, int32_t block, uint32_t frames);

} // namespace vex
