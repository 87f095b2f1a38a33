// The audio-device layer: one looping ring of 16-bit stereo PCM at 48000 frames/s, played without
// end, and the number of bytes played since the device was opened. One backend per platform is
// linked in (SDL2 on Linux, waveOut on Windows) or the test device for tests.
//
// Every call comes from the player: dev_open .. dev_submit on the thread that starts a song,
// dev_position_bytes on the output thread and on the application thread (the heard clock; the
// player keeps it from meeting dev_close), dev_close from whichever thread releases the song.
// The ring is read by the device while the output thread writes the blocks the device has left.
#pragma once

#include <cstdint>

namespace vex {

struct DevDevice;

constexpr uint32_t DEV_RATE = 48000;    // frames per second
constexpr uint32_t DEV_CHANNELS = 2;    // interleaved left, right
constexpr uint32_t DEV_FRAME_BYTES = 4; // signed 16-bit per channel

// Opens the default output device; null when there is none.
DevDevice* dev_open();
// Hands the ring to the device (not yet playing). Does nothing on a null device.
void dev_prepare(DevDevice* device, const void* ring, uint32_t bytes);
// Starts looping playback of the prepared ring; false on failure (also for a null device).
bool dev_submit(DevDevice* device);
// Bytes played since the device was opened; wraps at 2^32.
uint32_t dev_position_bytes(DevDevice* device);
// How far the position may run ahead of what reaches the speaker: sound the device counts as
// played that still waits in a sound server's buffer. A song's tail plays this much silence more
// before the device is closed.
uint32_t dev_unheard_bytes(DevDevice* device);
// Stops output at once, drops queued sound and closes the device.
void dev_close(DevDevice* device);

} // namespace vex
