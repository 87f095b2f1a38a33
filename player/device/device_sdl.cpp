// The Linux backend of the audio-device layer: a PulseAudio stream of its own where a server
// answers (device_pulse.cpp), else SDL2, whose callback runs on its own thread. Either way the
// audio thread copies from the ring at a cursor (or calls the pull) and counts the bytes it has
// taken: that count is the play position the output thread polls.
//
// Audio thread rules: no allocation, no locks, no I/O; it touches only the ring and atomics.
//
// SDL is loaded when a device is first opened, not linked: a program that only renders or reads
// songs then starts without SDL and the fifty libraries it brings. A program that links SDL
// itself (the intro, for its window) gets the copy already loaded.
#include "player/base/thread.h"
#include "player/device/device_native.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace vex {

namespace {

struct SdlCalls {
    decltype(&SDL_InitSubSystem) init_subsystem;
    decltype(&SDL_QuitSubSystem) quit_subsystem;
    decltype(&SDL_OpenAudioDevice) open_audio_device;
    decltype(&SDL_PauseAudioDevice) pause_audio_device;
    decltype(&SDL_CloseAudioDevice) close_audio_device;
    decltype(&SDL_SetHintWithPriority) set_hint;
    decltype(&SDL_PeepEvents) peep_events;
};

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
                  resolve(lib, "SDL_SetHintWithPriority", c.set_hint) &&
                  resolve(lib, "SDL_PeepEvents", c.peep_events);
        return ok ? &c : nullptr;
    }();
    return calls;
}

void SDLCALL sdl_callback(void* user, Uint8* stream, int len) {
    auto& d = *static_cast<DevDevice*>(user);
    dev_fill(d, stream, static_cast<uint32_t>(len));
    // SDL tells no latency: the buffer it plays and the one behind it, as an estimate.
    DevClock c;
    c.heard =
        static_cast<uint32_t>(d.taken > d.sdl_latency_bytes ? d.taken - d.sdl_latency_bytes : 0);
    c.limit = static_cast<uint32_t>(d.taken);
    c.time_ns = out_now_ns();
    d.clock.store(c);
}

// Another driver named by the user (a disk file, the dummy driver, ALSA) goes through SDL.
bool wants_sdl() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver && *driver && std::strcmp(driver, "pulseaudio") != 0 &&
           std::strcmp(driver, "pulse") != 0;
}

bool sdl_open(DevDevice& d) {
    const SdlCalls* sdl = sdl_calls();
    // The signals are the application's: SDL's audio start brings up its events, which would put
    // its quit handlers on SIGINT and SIGTERM (Ctrl-C would then no longer end the program). At
    // the lowest priority, so an application's own choice or SDL_NO_SIGNAL_HANDLERS wins.
    if (sdl) sdl->set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT);
    if (!sdl || sdl->init_subsystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(MIX_RATE);
    want.format = AUDIO_S16LSB;
    want.channels = DEV_CHANNELS;
    // SDL's close waits two of these buffers for the sound to drain: 512 frames keep
    // music_stop near 20 ms (1024 made it 45-50 ms on PulseAudio).
    want.samples = d.low_latency ? 256 : 512;
    want.callback = sdl_callback;
    want.userdata = &d;
    SDL_AudioSpec have{};
    d.sdl_id = sdl->open_audio_device(nullptr, 0, &want, &have, 0); // SDL converts if it must
    if (d.sdl_id == 0) {
        sdl->quit_subsystem(SDL_INIT_AUDIO);
        return false;
    }
    d.sdl_latency_bytes = 2 * uint32_t{have.samples} * DEV_FRAME_BYTES;
    return true;
}

} // namespace

void dev_fill(DevDevice& d, uint8_t* out, uint32_t bytes) {
    if (!d.raised) {
        d.raised = true;
        out_thread_make_realtime();
    }
    d.published.load(std::memory_order_acquire);
    if (!d.submitted.load(std::memory_order_acquire) || (d.ring_bytes == 0 && !d.pull)) {
        std::memset(out, 0, bytes);
        return;
    }
    if (d.pull) {
        d.pull(d.pull_user, out, bytes);
    } else {
        for (uint32_t left = bytes; left > 0;) {
            uint32_t chunk = d.ring_bytes - d.cursor;
            if (chunk > left) chunk = left;
            std::memcpy(out, d.ring + d.cursor, chunk);
            out += chunk;
            left -= chunk;
            d.cursor = (d.cursor + chunk) % d.ring_bytes;
        }
    }
    d.taken += bytes;
    // Release: the output thread may rewrite the bytes just taken once it sees the new count.
    d.played.fetch_add(bytes, std::memory_order_release);
}

DevDevice* dev_open(bool low_latency) {
    auto* d = new (std::nothrow) DevDevice;
    if (!d) return nullptr;
    d->low_latency = low_latency;
    if (wants_sdl() || !pulse_open(*d)) {
        d->lost.store(false, std::memory_order_relaxed); // a server that never answered
        if (!sdl_open(*d)) {
            delete d;
            return nullptr;
        }
    }
    return d;
}

void dev_prepare(DevDevice* device, const void* ring, uint32_t bytes) {
    if (!device) return;
    device->ring = static_cast<const uint8_t*>(ring);
    device->ring_bytes = bytes;
    device->cursor = 0;
}

bool dev_set_pull(DevDevice* device, DevPull pull, void* user) {
    if (!device) return false;
    device->pull = pull;
    device->pull_user = user;
    return true;
}

bool dev_submit(DevDevice* device) {
    if (!device || (!device->ring && !device->pull)) return false;
    device->submitted.store(true, std::memory_order_release);
    if (device->pulse) return pulse_start(*device);
    sdl_calls()->pause_audio_device(device->sdl_id, 0); // loaded: the device opened
    return true;
}

uint32_t dev_position_bytes(DevDevice* device) {
    if (!device) return 0;
    device->published.fetch_add(1, std::memory_order_release);
    return device->played.load(std::memory_order_acquire);
}

bool dev_clock(DevDevice* device, DevClock& out) {
    return device && device->clock.load(out);
}

uint32_t dev_heard_now(DevDevice* device) {
    DevClock c;
    return dev_clock(device, c) ? dev_heard_at(c, out_now_ns()) : dev_position_bytes(device);
}

// PulseAudio's time is the speaker's; SDL's estimate may fall short by the sink's latency.
uint32_t dev_unheard_bytes(DevDevice* device) {
    return device && !device->pulse ? 4 * 4096 : 0;
}

// SDL tells a lost device as an event in the queue its audio start set going. The event is
// taken from the queue: nothing else of ours reads it, and the loss is kept here.
bool dev_lost(DevDevice* device) {
    if (!device) return false;
    if (!device->pulse && !device->lost.load(std::memory_order_relaxed)) {
        SDL_Event event;
        while (sdl_calls()->peep_events(&event, 1, SDL_GETEVENT, SDL_AUDIODEVICEREMOVED,
                                        SDL_AUDIODEVICEREMOVED) > 0)
            if (!event.adevice.iscapture && event.adevice.which == device->sdl_id)
                device->lost.store(true, std::memory_order_relaxed);
    }
    return device->lost.load(std::memory_order_relaxed);
}

void dev_close(DevDevice* device) {
    if (!device) return;
    if (device->pulse) {
        pulse_close(*device);
    } else {
        const SdlCalls* sdl = sdl_calls();
        sdl->close_audio_device(device->sdl_id); // waits for a running callback to return
        sdl->quit_subsystem(SDL_INIT_AUDIO);
    }
    delete device;
}

} // namespace vex
