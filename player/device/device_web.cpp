// Web Audio backend of the audio-device layer. An AudioWorklet (web/vex-audio-worklet.js) plays
// the ring straight out of the program's shared memory on the browser's audio thread, the way
// SDL's callback does natively, and counts the bytes it has taken: that count is the play position
// the output thread polls. The page sets up the AudioContext and the worklet before the program
// runs (web/vex-audio.js); dev_open fails when it could not.
//
// The record below is shared with the worklet word by word (the offsets are fixed). The worklet
// never sees freed memory: the record and the ring (the player's own) live as long as the page.
// Each open, prepare and close starts a new session; the worklet restarts its cursor and count
// when it sees one, and stores its count together with the session it belongs to, so a count of
// an earlier session never reads as this one's.
#include "player/device/device.h"
#include "player/thread.h"

#include <emscripten.h>

#include <atomic>
#include <cstddef>

namespace vex {

struct DevDevice {
    std::atomic<uint32_t> ring{0};       // address of the ring
    std::atomic<uint32_t> ring_bytes{0}; // its size
    std::atomic<uint32_t> session{0};    // bumped by open, prepare and close
    std::atomic<uint32_t> submitted{0};  // 1: the worklet plays the ring
    // Bumped by every poll, as in the SDL backend: the worklet reads it before it copies, so the
    // blocks written before the poll are seen whole.
    std::atomic<uint32_t> published{0};
    uint32_t pad = 0;
    // Written by the worklet only: the session (high 32 bits) and the bytes it has played in it.
    std::atomic<uint64_t> played{0};
};

static_assert(offsetof(DevDevice, ring) == 0 && offsetof(DevDevice, ring_bytes) == 4 &&
                  offsetof(DevDevice, session) == 8 && offsetof(DevDevice, submitted) == 12 &&
                  offsetof(DevDevice, published) == 16 && offsetof(DevDevice, played) == 24,
              "web/vex-audio-worklet.js reads these words at these offsets");
static_assert(std::atomic<uint64_t>::is_always_lock_free);

namespace {

DevDevice the_device;
std::atomic<bool> device_open{false}; // one device at a time, as the player asks for

// Hands the record to the worklet; false when the page has no audio output.
// clang-format off
EM_JS(int, web_audio_attach, (const DevDevice* device), {
    return typeof vexAudio !== 'undefined' && vexAudio.attach(wasmMemory.buffer, device) ? 1 : 0;
});
// clang-format on

void new_session() {
    the_device.session.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace

DevDevice* dev_open(bool) {
    if (device_open.load() || !web_audio_attach(&the_device)) return nullptr;
    device_open.store(true);
    the_device.submitted.store(0, std::memory_order_release);
    the_device.ring.store(0, std::memory_order_relaxed);
    the_device.ring_bytes.store(0, std::memory_order_relaxed);
    new_session();
    return &the_device;
}

void dev_prepare(DevDevice* device, const void* ring, uint32_t bytes) {
    if (!device) return;
    device->submitted.store(0, std::memory_order_release);
    device->ring.store(uint32_t(reinterpret_cast<uintptr_t>(ring)), std::memory_order_relaxed);
    device->ring_bytes.store(bytes, std::memory_order_relaxed);
    new_session();
}

// The worklet plays the ring; the browser's audio thread is not ours to call into.
bool dev_set_pull(DevDevice*, DevPull, void*) {
    return false;
}

bool dev_submit(DevDevice* device) {
    if (!device || device->ring.load(std::memory_order_relaxed) == 0) return false;
    device->submitted.store(1, std::memory_order_release);
    return true;
}

uint32_t dev_position_bytes(DevDevice* device) {
    if (!device) return 0;
    device->published.fetch_add(1, std::memory_order_release);
    const uint64_t played = device->played.load(std::memory_order_acquire);
    const uint32_t session = device->session.load(std::memory_order_acquire);
    return uint32_t(played >> 32) == session ? uint32_t(played) : 0;
}

// What the worklet has played, now: the browser's output latency is not in it.
bool dev_clock(DevDevice* device, DevClock& out) {
    if (!device) return false;
    out.heard = out.limit = dev_position_bytes(device);
    out.time_ns = out_now_ns();
    return true;
}

uint32_t dev_heard_now(DevDevice* device) {
    return dev_position_bytes(device);
}

// The worklet counts what it has handed to the browser, whose output keeps a few tens of ms more.
uint32_t dev_unheard_bytes(DevDevice*) {
    return 2 * 4096;
}

void dev_close(DevDevice* device) {
    if (!device) return;
    // The worklet stops at its next quantum; what it reads until then is still the player's ring.
    device->submitted.store(0, std::memory_order_release);
    new_session();
    device_open.store(false);
}

} // namespace vex
