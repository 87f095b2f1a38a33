// The output thread and the one lock of the player, over the platform's own thread calls: the
// player needs no C++ thread runtime, which a statically linked program would otherwise carry.
#pragma once

#include <cstdint>

namespace vex {

struct OutThread {
    uintptr_t handle = 0; // the platform's thread handle while joinable
    bool joinable = false;
};

// Starts main on a new thread at the highest priority the platform grants (the default where it
// grants nothing more); false when no thread could be started.
bool out_thread_start(OutThread& thread, void (*main)());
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
