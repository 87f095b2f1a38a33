// Test backend of the audio-device layer: no sound, a play position under the test's control.
// A mutex is fine here; this device is never on a real audio path.
#include "player/device/device_test.h"
#include "player/base/thread.h"
#include "player/device/device.h"

#include <chrono>
#include <mutex>

namespace vex {

// Keeps one static device record whose play position tests control, and guards it and the test
// switches with one mutex. The player's calls open it, give it a ring or a pull, and submit it,
// and only then does it count as playing. From there the position moves in one of two ways:
// devtest_advance walks the ring or calls the pull, or the steady clock carries it on from a base.
// Helpers ending in _locked expect the caller to hold the mutex, which is not recursive.
struct DevDevice {
    const uint8_t* ring = nullptr;
    uint32_t ring_bytes = 0;
    bool open = false;
    bool playing = false;
    uint32_t position = 0; // manual pace
    bool realtime = false;
    std::chrono::steady_clock::time_point clock_start;
    uint32_t clock_base = 0;
    DevPull pull = nullptr;
    void* pull_user = nullptr;
};

namespace {

std::mutex lock;
DevDevice device; // one device at a time, like the player
bool available = true;
bool realtime_wanted = false;
uint32_t opens = 0;
// Owned by the test: it must outlive its use here, until it is replaced or set to null.
std::vector<uint8_t>* capture = nullptr;
bool clock_set = false;
DevClock clock_reading;
bool lost = false;

// In real time, 30 us give 5 whole bytes, cut to 4 so that the position stays on a frame.
uint32_t position_locked() {
    if (!device.realtime) return device.position;
    auto elapsed = std::chrono::steady_clock::now() - device.clock_start;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    // 192000 bytes/s, kept a multiple of a frame.
    uint64_t bytes = static_cast<uint64_t>(us) * 192000 / 1000000 / 4 * 4;
    return device.clock_base + static_cast<uint32_t>(bytes);
}

void start_clock_locked() {
    device.clock_base = device.position;
    device.clock_start = std::chrono::steady_clock::now();
    device.realtime = realtime_wanted;
}

} // namespace

// An open device stays open and keeps its ring, pull and position field; only its pace goes back
// to manual.
void devtest_reset() {
    std::lock_guard g(lock);
    available = true;
    realtime_wanted = false;
    device.realtime = false;
    opens = 0;
    capture = nullptr;
    clock_set = false;
    lost = false;
}

void devtest_set_available(bool a) {
    std::lock_guard g(lock);
    available = a;
}

void devtest_set_realtime(bool r) {
    std::lock_guard g(lock);
    // Folds in the clock's progress before the pace changes: after one second from 0 the field
    // holds 192000, and a manual pace goes on from there.
    device.position = position_locked();
    realtime_wanted = r;
    if (device.playing) start_clock_locked();
}

void devtest_advance(uint32_t bytes) {
    std::lock_guard g(lock);
    if (!device.open || !device.playing || device.realtime) return;
    if (device.pull) {
        // The device's own thread would ask for these bytes: the test's thread does.
        uint8_t piece[4096];
        // 10000 bytes are asked for as 4096, 4096 and 1808. The pull runs with the mutex held, so
        // it must not call back into functions here that lock it.
        for (uint32_t done = 0; done < bytes;) {
            const uint32_t n = bytes - done < sizeof piece ? bytes - done : sizeof piece;
            device.pull(device.pull_user, piece, n);
            if (capture) capture->insert(capture->end(), piece, piece + n);
            done += n;
            device.position += n;
        }
        return;
    }
    // The size test also keeps the modulo below from dividing by zero; the position moves on
    // either way.
    if (capture && device.ring_bytes) {
        for (uint32_t i = 0; i < bytes; i++)
            capture->push_back(device.ring[(device.position + i) % device.ring_bytes]);
    }
    device.position += bytes;
}

void devtest_capture(std::vector<uint8_t>* sink) {
    std::lock_guard g(lock);
    capture = sink;
}

void devtest_set_clock(const DevClock* reading) {
    std::lock_guard g(lock);
    clock_set = reading != nullptr;
    if (reading) clock_reading = *reading;
}

bool devtest_open() {
    std::lock_guard g(lock);
    return device.open;
}

bool devtest_playing() {
    std::lock_guard g(lock);
    return device.open && device.playing;
}

uint32_t devtest_opens() {
    std::lock_guard g(lock);
    return opens;
}

DevDevice* dev_open(bool) {
    std::lock_guard g(lock);
    if (!available || device.open) return nullptr;
    // Clears ring, pull, position and pace left by the previous device, as each open hands out the
    // same address.
    device = DevDevice{};
    device.open = true;
    opens++;
    return &device;
}

void dev_prepare(DevDevice* d, const void* ring, uint32_t bytes) {
    if (!d) return;
    std::lock_guard g(lock);
    d->ring = static_cast<const uint8_t*>(ring);
    d->ring_bytes = bytes;
}

bool dev_set_pull(DevDevice* d, DevPull pull, void* user) {
    if (!d) return false;
    std::lock_guard g(lock);
    d->pull = pull;
    d->pull_user = user;
    return true;
}

bool dev_submit(DevDevice* d) {
    if (!d) return false;
    std::lock_guard g(lock);
    if (!d->open || (!d->ring && !d->pull)) return false;
    d->playing = true;
    start_clock_locked();
    return true;
}

uint32_t dev_position_bytes(DevDevice* d) {
    if (!d) return 0;
    std::lock_guard g(lock);
    return position_locked();
}

// The position is what is heard, now.
bool dev_clock(DevDevice* d, DevClock& out) {
    if (!d) return false;
    std::lock_guard g(lock);
    if (!d->playing) return false;
    // A reading set by the test replaces the position, but only while the device plays.
    if (clock_set) {
        out = clock_reading;
        return true;
    }
    out.heard = out.limit = position_locked();
    out.time_ns = out_now_ns();
    return true;
}

uint32_t dev_heard_now(DevDevice* d) {
    // Takes no lock itself, since both calls below do. Before submit or after close it falls back
    // to the plain position.
    DevClock c;
    return dev_clock(d, c) ? dev_heard_at(c, out_now_ns()) : dev_position_bytes(d);
}

// Tests move the position by hand: what it says is what was played.
uint32_t dev_unheard_bytes(DevDevice*) {
    return 0;
}

void devtest_set_lost(bool now_lost) {
    std::lock_guard g(lock);
    lost = now_lost;
}

bool dev_lost(DevDevice* d) {
    std::lock_guard g(lock);
    return d && d->open && lost;
}

void dev_close(DevDevice* d) {
    if (!d) return;
    std::lock_guard g(lock);
    // The record is static, so its position can still be read after the close, until the next open
    // clears it.
    d->open = false;
    d->playing = false;
}

} // namespace vex
