#include "player/base/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace vex {

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));

namespace {

pthread_mutex_t player_mutex = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> marked_valid{false};
std::atomic<pthread_t> marked;

// The priority sound servers give their own threads (and the most a desktop's real-time broker
// hands out is 20): above every ordinary thread, below the kernel's interrupt threads (50).
constexpr int AUDIO_RT_PRIORITY = 10;

void* trampoline_realtime(void* main) {
    out_thread_make_realtime();
    reinterpret_cast<void (*)()>(main)();
    return nullptr;
}

} // namespace

void out_thread_make_realtime() {
    sched_param param{};
    param.sched_priority = AUDIO_RT_PRIORITY;
    // A user without the privilege may still have a real-time limit of their own (RLIMIT_RTPRIO).
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        geteuid() != 0 && static_cast<rlim_t>(param.sched_priority) > limit.rlim_cur)
        param.sched_priority = static_cast<int>(limit.rlim_cur);
    if (param.sched_priority > 0 && pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0)
        return;
        // Else the best ordinary priority the limits allow (RLIMIT_NICE); failing changes nothing.
#ifdef __linux__
    for (int nice = -11; nice < 0; nice += 5)
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0) return;
#endif
}

int64_t out_now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

bool out_thread_start(OutThread& thread, void (*main)()) {
    pthread_t id;
    if (pthread_create(&id, nullptr, trampoline_realtime, reinterpret_cast<void*>(main)) != 0)
        return false;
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
    while (nanosleep(&t, &t) != 0) {
    }
}

void out_thread_mark() {
    marked.store(pthread_self(), std::memory_order_relaxed);
    marked_valid.store(true, std::memory_order_release);
}

void out_thread_unmark() {
    marked_valid.store(false, std::memory_order_relaxed);
}

bool out_thread_is_marked() {
    return marked_valid.load(std::memory_order_acquire) &&
           pthread_equal(marked.load(std::memory_order_relaxed), pthread_self());
}

PlayerLock::PlayerLock() {
    pthread_mutex_lock(&player_mutex);
}

PlayerLock::~PlayerLock() {
    pthread_mutex_unlock(&player_mutex);
}

} // namespace vex
