// The audio-device layer: one looping ring of 16-bit stereo PCM at 48000 frames/s, played without
// end, and the number of bytes played since the device was opened. One backend per platform is
// linked in (PulseAudio, else SDL2, on Linux; waveOut on Windows; Web Audio in a browser) or the
// test device for tests.
//
// Every call comes from the player: dev_open .. dev_submit on the thread that starts a song,
// dev_position_bytes and dev_clock on the output thread and on the application thread (the heard
// clock; the player keeps them from meeting dev_close), dev_close from whichever thread releases
// the song. The ring is read by the device while the output thread writes the blocks the device
// has left; or, with a pull function set, the device's own thread asks for every piece it plays.
#pragma once

#include "player/base/mix_rate.h"
#include "player/base/sequence_count.h"

#include <atomic>
#include <cstdint>

namespace vex {

struct DevDevice;

constexpr uint32_t DEV_CHANNELS = 2;    // interleaved left, right
constexpr uint32_t DEV_FRAME_BYTES = 4; // signed 16-bit per channel
constexpr uint32_t DEV_BYTES_PER_SECOND = MIX_RATE * DEV_FRAME_BYTES;

// Opens the default output device; null when there is none. low_latency asks for as little
// buffering after the player as the device can keep fed (MUSIC_LOW_LATENCY); otherwise the device
// buffers enough to ride out a late wake-up on a loaded machine.
DevDevice* dev_open(bool low_latency);
// Hands the ring to the device (not yet playing). Does nothing on a null device.
void dev_prepare(DevDevice* device, const void* ring, uint32_t bytes);
// Instead of playing the ring, the device's own audio thread calls pull for each piece it plays,
// bytes a multiple of a frame, at most 65536. pull must be real-time safe. Before dev_submit;
// false where the device has no audio thread that could call it (the ring plays then).
using DevPull = void (*)(void* user, uint8_t* out, uint32_t bytes);
bool dev_set_pull(DevDevice* device, DevPull pull, void* user);
// Starts playback of the prepared ring (or the pull); false on failure (also for a null device).
bool dev_submit(DevDevice* device);
// Bytes the device has taken since it was opened; wraps at 2^32.
uint32_t dev_position_bytes(DevDevice* device);

// What the listener hears: at monotonic time time_ns (out_now_ns), device byte heard reaches the
// speaker; the sound server's latency is in it where the backend can tell it. limit is how far
// the heard byte can be at most (what the device has taken, or as far as a position that moves
// in steps may have gone). Bytes wrap at 2^32, as the position does.
struct DevClock {
    uint32_t heard = 0;
    uint32_t limit = 0;
    int64_t time_ns = 0;
};
// The latest reading; false before the device has played.
bool dev_clock(DevDevice* device, DevClock& out);
constexpr double DEV_NOMINAL_PACE = DEV_BYTES_PER_SECOND / 1e9; // bytes per nanosecond

// The byte heard at now_ns by the reading: moved on from it at pace (bytes per nanosecond) in
// whole frames, never past its limit. The one estimate of the heard byte: the song's end is
// told by it at the nominal pace, the heard clock at the pace it measured.
inline uint32_t dev_heard_at(const DevClock& c, int64_t now_ns, double pace = DEV_NOMINAL_PACE) {
    const int64_t since = now_ns > c.time_ns ? now_ns - c.time_ns : 0;
    const uint64_t ahead =
        static_cast<uint64_t>(static_cast<double>(since) * pace) & ~uint64_t{DEV_FRAME_BYTES - 1};
    const int32_t room = static_cast<int32_t>(c.limit - c.heard);
    return c.heard + (room <= 0                ? 0u
                      : ahead < uint64_t(room) ? static_cast<uint32_t>(ahead)
                                               : static_cast<uint32_t>(room));
}

// The byte the listener hears now: the latest reading moved on to now (dev_heard_at), or the
// position where that is the speaker's (waveOut) or there is no reading yet.
uint32_t dev_heard_now(DevDevice* device);

// How much sound the device may still hold past what its clock says is heard: a song's tail
// plays this much longer before the device is closed.
uint32_t dev_unheard_bytes(DevDevice* device);

// True once the device has stopped taking sound for good: its sound server ended, or it was
// unplugged. Until then it plays on at its pace, so nothing else tells. Any thread.
bool dev_lost(DevDevice* device);

// Stops output at once, drops queued sound (the server's too) and closes the device.
void dev_close(DevDevice* device);

// A DevClock written by one thread at a time and read by any, without a lock: a sequence count,
// odd while a reading is written.
class DevClockCell {
  public:
    void store(const DevClock& c) {
        seq_write(sequence_, [&] {
            heard_.store(c.heard, std::memory_order_relaxed);
            limit_.store(c.limit, std::memory_order_relaxed);
            time_low_.store(static_cast<uint32_t>(c.time_ns), std::memory_order_relaxed);
            time_high_.store(static_cast<uint32_t>(static_cast<uint64_t>(c.time_ns) >> 32),
                             std::memory_order_relaxed);
        });
    }
    // False before the first reading is stored, and when the writer kept rewriting it.
    bool load(DevClock& out) const {
        if (sequence_.load(std::memory_order_acquire) == 0) return false;
        DevClock c;
        const bool read = seq_read(
            sequence_,
            [&] {
                c.heard = heard_.load(std::memory_order_relaxed);
                c.limit = limit_.load(std::memory_order_relaxed);
                c.time_ns = static_cast<int64_t>(
                    uint64_t{time_high_.load(std::memory_order_relaxed)} << 32 |
                    time_low_.load(std::memory_order_relaxed));
            },
            1000);
        if (read) out = c;
        return read;
    }

  private:
    mutable std::atomic<uint32_t> sequence_{0};
    std::atomic<uint32_t> heard_{0}, limit_{0}, time_low_{0}, time_high_{0};
};

} // namespace vex
