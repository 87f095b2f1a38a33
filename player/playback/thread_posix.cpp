/*
 * Wraps pthreads to start, end and pause threads, and keeps one marked thread and one process-wide
 * mutex. Join and detach both clear joinable, so whichever comes first turns later calls into
 * no-ops. The mark is a thread id plus a flag telling whether that id counts.
 */
#include "player/playback/thread.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>

namespace vex {

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));

namespace {

pthread_mutex_t player_mutex = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> marked_valid{false};
std::atomic<pthread_t> marked;

void* trampoline(void* main) {
    reinterpret_cast<void (*)()>(main)();
    return nullptr;
}

} // namespace

bool out_thread_start(OutThread& thread, void (*main)()) {
    pthread_t id;
    if (pthread_create(&id, nullptr, trampoline, reinterpret_cast<void*>(main)) != 0) return false;
    // Real-time round-robin needs a privilege most users lack; failing leaves the thread as is.
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    pthread_setschedparam(id, SCHED_RR, &param);
    thread.handle = static_cast<uintptr_t>(id);
    thread.joinable = true;
    return true;
}

void out_thread_join(OutThread& thread) {
    if (!thread.joinable) return;
    pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
    thread.joinable = false;
}

void out_thread_detach(OutThread& thread) {
    if (!thread.joinable) return;
    pthread_detach(static_cast<pthread_t>(thread.handle));
    thread.joinable = false;
}

void out_sleep_ms(uint32_t ms) {
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal can cut nanosleep short; it then leaves the unslept time in t, so the next turn
    // sleeps only the rest.
    while (nanosleep(&t, &t) != 0) {
    }
}

void out_thread_mark() {
    marked.store(pthread_self(), std::memory_order_relaxed);
    // Stored last, with release: a thread whose acquire load sees true also sees the id stored
    // above.
    marked_valid.store(true, std::memory_order_release);
}

void out_thread_unmark() {
    marked_valid.store(false, std::memory_order_relaxed);
}

bool out_thread_is_marked() {
    return marked_valid.load(std::memory_order_acquire) &&
           pthread_equal(marked.load(std::memory_order_relaxed), pthread_self());
}

// The mutex is not recursive: a thread already holding a PlayerLock must not construct another.
PlayerLock::PlayerLock() {
    pthread_mutex_lock(&player_mutex);
}

PlayerLock::~PlayerLock() {
    pthread_mutex_unlock(&player_mutex);
}

} // namespace vex
