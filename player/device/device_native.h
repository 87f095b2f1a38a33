// The Linux backend's device, shared by its two ways to the speaker: a PulseAudio stream of its
// own (device_pulse.cpp), and SDL2 (device_sdl.cpp) where no PulseAudio server answers or
// SDL_AUDIODRIVER names another driver. Either one's audio thread fills what the sound system
// asks for with dev_fill.
#pragma once

#include "player/device/device.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>

namespace vex {

struct PulseOut;

struct DevDevice {
    const uint8_t* ring = nullptr;
    uint32_t ring_bytes = 0;
    bool low_latency = false;
    DevPull pull = nullptr;
    void* pull_user = nullptr;
    std::atomic<bool> submitted{false};
    // Bumped with release by every poll: the output thread polls after it has written the blocks
    // the device left, and the audio thread acquires it before copying, so each block's bytes are
    // ordered before the audio thread reads them (15 blocks later).
    std::atomic<uint32_t> published{0};
    std::atomic<uint32_t> played{0}; // bytes taken since open
    DevClockCell clock;
    std::atomic<bool> lost{false}; // set by the sound system's thread, read by any

    // Audio thread only.
    uint32_t cursor = 0; // in the ring
    uint64_t taken = 0;  // bytes taken, not wrapping
    bool raised = false; // its priority has been raised

    // The way out: a PulseAudio stream, or an SDL device.
    PulseOut* pulse = nullptr;
    uint32_t sdl_id = 0;
    uint32_t sdl_latency_bytes = 0; // SDL tells no latency: its buffers, as an estimate
};

// Audio thread: fills out with the next bytes, from the ring or the pull, and counts them.
void dev_fill(DevDevice& device, uint8_t* out, uint32_t bytes);

// Looks up a function of a library loaded with dlopen (libpulse and SDL are loaded, not linked).
template <typename F> bool resolve(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

// PulseAudio: false when libpulse is missing or no server answers (SDL is tried then).
bool pulse_open(DevDevice& device);
bool pulse_start(DevDevice& device);
void pulse_close(DevDevice& device);

} // namespace vex
