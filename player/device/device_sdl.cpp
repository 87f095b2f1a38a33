// SDL2 backend of the audio-device layer. SDL pulls sound through a callback on its own thread;
// the callback copies from the ring at a cursor and counts the bytes it has taken. That count is
// the play position the output thread polls.
//
// Callback rules: no allocation, no locks, no I/O; it touches only the ring and two atomics.
//
// SDL is loaded when a device is first opened, not linked: a program that only renders or reads
// songs then starts without SDL and the fifty libraries it brings. A program that links SDL
// itself (the intro, for its window) gets the copy already loaded.
#include "player/device/device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <new>

namespace vex {

struct DevDevice {
    SDL_AudioDeviceID id = 0;
    const uint8_t* ring = nullptr;
    uint32_t ring_bytes = 0;
    uint32_t cursor = 0;             // callback thread only
    std::atomic<uint32_t> played{0}; // bytes taken since open
    std::atomic<bool> submitted{false};
    // Bumped with release by every poll: the output thread polls after it has written the blocks
    // the device left, and the callback acquires it before copying, so each block's bytes are
    // ordered before the callback reads them (15 blocks later).
    std::atomic<uint32_t> published{0};
};

namespace {

struct SdlCalls {
    decltype(&SDL_InitSubSystem) init_subsystem;
    decltype(&SDL_QuitSubSystem) quit_subsystem;
    decltype(&SDL_OpenAudioDevice) open_audio_device;
    decltype(&SDL_PauseAudioDevice) pause_audio_device;
    decltype(&SDL_CloseAudioDevice) close_audio_device;
    decltype(&SDL_SetHintWithPriority) set_hint;
};

template <typename F> bool resolve(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

// Null when SDL is not installed. The library stays loaded for the life of the process: a
// device's callback thread may outlive any one song.
const SdlCalls* sdl_calls() {
    static const SdlCalls* const calls = []() -> const SdlCalls* {
        static SdlCalls c;
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        bool ok = resolve(lib, "SDL_InitSubSystem", c.init_subsystem) &&
                  resolve(lib, "SDL_QuitSubSystem", c.quit_subsystem) &&
                  resolve(lib, "SDL_OpenAudioDevice", c.open_audio_device) &&
                  resolve(lib, "SDL_PauseAudioDevice", c.pause_audio_device) &&
                  resolve(lib, "SDL_CloseAudioDevice", c.close_audio_device) &&
                  resolve(lib, "SDL_SetHintWithPriority", c.set_hint);
        return ok ? &c : nullptr;
    }();
    return calls;
}

void SDLCALL dev_callback(void* user, Uint8* stream, int len) {
    auto* dev = static_cast<DevDevice*>(user);
    dev->published.load(std::memory_order_acquire);
    if (!dev->submitted.load(std::memory_order_acquire) || dev->ring_bytes == 0) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    uint32_t left = static_cast<uint32_t>(len);
    while (left > 0) {
        uint32_t chunk = dev->ring_bytes - dev->cursor;
        if (chunk > left) chunk = left;
        std::memcpy(stream, dev->ring + dev->cursor, chunk);
        stream += chunk;
        left -= chunk;
        dev->cursor = (dev->cursor + chunk) % dev->ring_bytes;
    }
    // Release: the output thread may rewrite the bytes just taken once it sees the new count.
    dev->played.fetch_add(static_cast<uint32_t>(len), std::memory_order_release);
}

} // namespace

DevDevice* dev_open() {
    const SdlCalls* sdl = sdl_calls();
    // The signals are the application's: SDL's audio start brings up its events, which would put
    // its quit handlers on SIGINT and SIGTERM (Ctrl-C would then no longer end the program). At
    // the lowest priority, so an application's own choice or SDL_NO_SIGNAL_HANDLERS wins.
    if (sdl) sdl->set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT);
    if (!sdl || sdl->init_subsystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto* dev = new (std::nothrow) DevDevice;
    if (!dev) {
        sdl->quit_subsystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(DEV_RATE);
    want.format = AUDIO_S16LSB;
    want.channels = DEV_CHANNELS;
    // SDL's close waits two of these buffers for the sound to drain: 512 frames keep
    // music_stop near 20 ms (1024 made it 45-50 ms on PulseAudio).
    want.samples = 512;
    want.callback = dev_callback;
    want.userdata = dev;
    SDL_AudioSpec have{};
    dev->id = sdl->open_audio_device(nullptr, 0, &want, &have, 0); // SDL converts if it must
    if (dev->id == 0) {
        delete dev;
        sdl->quit_subsystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return dev;
}

void dev_prepare(DevDevice* device, const void* ring, uint32_t bytes) {
    if (!device) return;
    device->ring = static_cast<const uint8_t*>(ring);
    device->ring_bytes = bytes;
    device->cursor = 0;
}

bool dev_submit(DevDevice* device) {
    if (!device || !device->ring) return false;
    device->submitted.store(true, std::memory_order_release);
    sdl_calls()->pause_audio_device(device->id, 0); // loaded: the device opened
    return true;
}

uint32_t dev_position_bytes(DevDevice* device) {
    if (!device) return 0;
    device->published.fetch_add(1, std::memory_order_release);
    return device->played.load(std::memory_order_acquire);
}

// The callback's count is what SDL has taken; SDL's own buffer and the sound server's still lie
// between it and the speaker (a sound server keeps up to about 50 ms).
uint32_t dev_unheard_bytes(DevDevice*) {
    return 4 * 4096;
}

void dev_close(DevDevice* device) {
    if (!device) return;
    const SdlCalls* sdl = sdl_calls();
    sdl->close_audio_device(device->id); // waits for a running callback to return
    delete device;
    sdl->quit_subsystem(SDL_INIT_AUDIO);
}

} // namespace vex
