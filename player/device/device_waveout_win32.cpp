// waveOut backend of the audio-device layer: the wave mapper plays the ring as one looping buffer
// without end (begin-loop and end-loop, loop count 0xFFFFFFFF); its position in bytes is the play
// position the output thread polls. No callback: the thread polls, the device never calls in, so
// there is no pull (MUSIC_LOW_LATENCY plays the ring here).
//
// The whole ring is the device's buffer: it holds 15 blocks ahead of the position, so a late
// output thread never starves it, and a stop (waveOutReset) drops it at once.
//
// waveOut has no word for a device gone: under Wine, when the sound server ends, every call
// still succeeds and the position stops where the server left it. So a position that stands
// still while the ring plays is a lost device (still_watch.h).
#include "player/base/thread.h"
#include "player/device/device.h"
#include "player/device/still_watch.h"

#include <windows.h> // with mmsystem.h

#include <atomic>
#include <new>

namespace vex {

struct DevDevice {
    HWAVEOUT handle = nullptr;
    WAVEHDR header{};
    bool prepared = false;
    std::atomic<uint32_t> last_position{0}; // kept when a position query fails; two threads ask
    bool clocked = false; // the clock has a reading of this device (under clock_busy)
    uint32_t ring_bytes = 0;
    std::atomic<bool> playing{false}; // since dev_submit: the position must move
    std::atomic<bool> watch_busy{false};
    DevStillWatch watch; // under watch_busy
    std::atomic<bool> lost{false};
};

namespace {

constexpr DWORD LOOP_FOREVER = 0xFFFFFFFFu;

// The position moves in steps (a period of the system's mixer): the clock's reading is the
// position and when it was first seen there, written by whichever thread asks first. Of the
// one device open at a time; here rather than in it, so that a program that never reads the
// heard clock carries no code for it.
DevClockCell clock;
std::atomic<bool> clock_busy{false};
// How far the heard byte may run on past a position not seen to move: a step or two of it.
constexpr uint32_t STEP_BYTES = DEV_BYTES_PER_SECOND / 50;

WAVEFORMATEX device_format() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = DEV_CHANNELS;
    f.nSamplesPerSec = MIX_RATE;
    f.wBitsPerSample = 16;
    f.nBlockAlign = DEV_FRAME_BYTES;
    f.nAvgBytesPerSec = MIX_RATE * DEV_FRAME_BYTES;
    return f;
}

} // namespace

DevDevice* dev_open(bool) {
    auto* dev = new (std::nothrow) DevDevice;
    if (!dev) return nullptr;
    WAVEFORMATEX format = device_format();
    if (waveOutOpen(&dev->handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        delete dev;
        return nullptr;
    }
    return dev;
}

void dev_prepare(DevDevice* device, const void* ring, uint32_t bytes) {
    if (!device) return;
    device->header = WAVEHDR{};
    // The device only reads the ring; the header's field is not const.
    device->header.lpData = static_cast<LPSTR>(const_cast<void*>(ring));
    device->header.dwBufferLength = bytes;
    device->header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    device->header.dwLoops = LOOP_FOREVER;
    device->ring_bytes = bytes;
    device->prepared =
        waveOutPrepareHeader(device->handle, &device->header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool dev_set_pull(DevDevice*, DevPull, void*) {
    return false;
}

bool dev_submit(DevDevice* device) {
    if (!device || !device->prepared) return false;
    device->watch.start(device->ring_bytes);
    const bool playing =
        waveOutWrite(device->handle, &device->header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    device->playing.store(playing, std::memory_order_release);
    return playing;
}

uint32_t dev_position_bytes(DevDevice* device) {
    if (!device) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(device->handle, &time, sizeof time) == MMSYSERR_NOERROR) {
        // A driver may answer in another format than asked; samples are frames here.
        if (time.wType == TIME_BYTES)
            device->last_position.store(time.u.cb, std::memory_order_relaxed);
        else if (time.wType == TIME_SAMPLES)
            device->last_position.store(time.u.sample * DEV_FRAME_BYTES, std::memory_order_relaxed);
    }
    return device->last_position.load(std::memory_order_relaxed);
}

bool dev_clock(DevDevice* device, DevClock& out) {
    if (!device) return false;
    const uint32_t position = dev_position_bytes(device);
    if (!clock_busy.exchange(true, std::memory_order_acquire)) {
        // A reading left by an earlier device is none of this one's.
        DevClock c;
        if (!device->clocked || !clock.load(c) || c.heard != position) {
            device->clocked = true;
            c.heard = position;
            c.limit = position + STEP_BYTES;
            c.time_ns = out_now_ns();
            clock.store(c);
        }
        clock_busy.store(false, std::memory_order_release);
    }
    return clock.load(out);
}

// The position is taken as the speaker's; the tail waits for what it runs ahead by (below).
uint32_t dev_heard_now(DevDevice* device) {
    return dev_position_bytes(device);
}

// Drivers report what they have taken: under Wine the position runs about three blocks ahead of
// what the sound server has played, so a song's tail waits that much more.
uint32_t dev_unheard_bytes(DevDevice*) {
    return 6 * 4096;
}

// Each question looks at the position, so a program that never asks (the intro) carries no code
// for it; one that asks seldom is told later, never sooner (still_watch.h). Lost stays lost, as on
// the other backends: the song stands where the device left it.
bool dev_lost(DevDevice* device) {
    if (!device) return false;
    const uint32_t position = dev_position_bytes(device);
    // A look already under way on another thread is enough.
    if (device->playing.load(std::memory_order_acquire) &&
        !device->watch_busy.exchange(true, std::memory_order_acquire)) {
        if (device->watch.look(position, out_now_ns()))
            device->lost.store(true, std::memory_order_relaxed);
        device->watch_busy.store(false, std::memory_order_release);
    }
    return device->lost.load(std::memory_order_relaxed);
}

void dev_close(DevDevice* device) {
    if (!device) return;
    waveOutReset(device->handle);
    if (device->prepared) waveOutUnprepareHeader(device->handle, &device->header, sizeof(WAVEHDR));
    waveOutClose(device->handle);
    delete device;
}

} // namespace vex
