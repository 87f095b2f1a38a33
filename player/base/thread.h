// The output thread and the one lock of the player, over the platform's own thread calls: the
// player needs no C++ thread runtime, which a statically linked program would otherwise carry.
#pragma once

#include <cstdint>

namespace vex {

struct OutThread {
    uintptr_t handle = 0; // the platform's thread handle while joinable
    bool joinable = false;
};

// Starts main on a new thread at the priority of out_thread_make_realtime; false when no thread
// could be started.
bool out_thread_start(OutThread& thread, void (*main)());
// Raises the calling thread to the priority real-time audio programs run their sound threads at:
// round-robin real time at a low real-time priority (as a sound server's own threads) on POSIX,
// time-critical on Windows. Where the system does not grant it (no privilege), the thread is
// left as it is: a late wake-up is then covered by the device's buffering alone.
void out_thread_make_realtime();
// A monotonic clock in nanoseconds, the time base of the heard clock (not the wall clock).
int64_t out_now_ns();
void out_thread_join(OutThread& thread);
// Lets a running thread end with the process.
void out_thread_detach(OutThread& thread);
void out_sleep_ms(uint32_t ms);

// Marks the calling thread as the output thread, until out_thread_unmark.
void out_thread_mark();
void out_thread_unmark();
bool out_thread_is_marked();

// The player's one lock (song release), never taken on the audio path.
struct PlayerLock {
    PlayerLock();
    ~PlayerLock();
    PlayerLock(const PlayerLock&) = delete;
    PlayerLock& operator=(const PlayerLock&) = delete;
};

} // namespace vex
