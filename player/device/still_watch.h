// A device lost, told by its position alone: for a backend whose device gives no word when it
// stops for good (waveOut: its sound server ended under Wine, the device unplugged), a position
// that stands still while the device plays is the only sign. A playing device always moves: the
// ring loops without end, and a pause or the silence after a song's end are blocks of silence
// the device plays like any other.
//
// Stillness counts only the time someone was looking: each look adds the time since the one
// before, at most DEV_LOOK_GAP_NS. A process that was stopped (Ctrl-Z, a debugger) or not
// scheduled for a while finds the position where it left it; that is no device standing still.
// A slow machine whose threads look seldom takes longer to tell, never sooner.
#pragma once

#include "player/device/device.h"

#include <cstdint>

namespace vex {

// The longest stretch between two looks that counts in full: a program that asks ten times a
// second or more is told on time.
constexpr int64_t DEV_LOOK_GAP_NS = 100000000;
// Past the ring's length: how long a device that plays may still leave its position where it
// is (a mixer period, its own thread late on a loaded machine) before it counts as lost.
constexpr int64_t DEV_STILL_MARGIN_NS = 1000000000;

// How long a position may stand still before the device counts as lost: the whole ring (a
// device that takes none of it for that long has let all that was queued go unheard) and the
// margin.
constexpr int64_t dev_still_limit_ns(uint32_t ring_bytes) {
    return int64_t{ring_bytes} * 1000000000 / DEV_BYTES_PER_SECOND + DEV_STILL_MARGIN_NS;
}

// One thread at a time looks.
class DevStillWatch {
  public:
    // From the device's start on, for a ring of ring_bytes.
    void start(uint32_t ring_bytes) {
        limit_ns_ = dev_still_limit_ns(ring_bytes);
        seen_ns_ = still_ns_ = 0;
    }
    // A look at the position at now_ns; true once it has stood still for the limit.
    bool look(uint32_t position, int64_t now_ns) {
        if (seen_ns_ == 0 || position != position_) {
            position_ = position;
            still_ns_ = 0;
        } else {
            const int64_t gap = now_ns > seen_ns_ ? now_ns - seen_ns_ : 0;
            still_ns_ += gap < DEV_LOOK_GAP_NS ? gap : DEV_LOOK_GAP_NS;
        }
        seen_ns_ = now_ns > 0 ? now_ns : 1;
        return still_ns_ >= limit_ns_;
    }

  private:
    int64_t limit_ns_ = INT64_MAX;
    int64_t seen_ns_ = 0; // 0: no look yet
    int64_t still_ns_ = 0;
    uint32_t position_ = 0;
};

} // namespace vex
