#include "player/base/thread.h"

#include <windows.h>

#include <atomic>

namespace vex {

namespace {

SRWLOCK player_lock = SRWLOCK_INIT;
std::atomic<DWORD> marked{0}; // 0 is no thread's id

DWORD WINAPI trampoline(void* main) {
    reinterpret_cast<void (*)()>(main)();
    return 0;
}

} // namespace

void out_thread_make_realtime() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

int64_t out_now_ns() {
    // Asked each time: the intro's statics have no thread-safe guards, and this is cheap.
    LARGE_INTEGER f, now;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&now);
    // Unsigned: the player's mixer has the unsigned 64-bit division already, the signed one with
    // its remainder would bring in another 0.5 KiB of runtime.
    const uint64_t frequency = static_cast<uint64_t>(f.QuadPart);
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    return static_cast<int64_t>(ticks / frequency * 1000000000 +
                                ticks % frequency * 1000000000 / frequency);
}

bool out_thread_start(OutThread& thread, void (*main)()) {
    HANDLE handle = CreateThread(nullptr, 0, trampoline, reinterpret_cast<void*>(main), 0, nullptr);
    if (!handle) return false;
    SetThreadPriority(handle, THREAD_PRIORITY_TIME_CRITICAL);
    thread.handle = reinterpret_cast<uintptr_t>(handle);
    thread.joinable = true;
    return true;
}

void out_thread_join(OutThread& thread) {
    if (!thread.joinable) return;
    HANDLE handle = reinterpret_cast<HANDLE>(thread.handle);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    thread.joinable = false;
}

void out_thread_detach(OutThread& thread) {
    if (!thread.joinable) return;
    CloseHandle(reinterpret_cast<HANDLE>(thread.handle));
    thread.joinable = false;
}

void out_sleep_ms(uint32_t ms) {
    Sleep(ms);
}

void out_thread_mark() {
    marked.store(GetCurrentThreadId(), std::memory_order_relaxed);
}

void out_thread_unmark() {
    marked.store(0, std::memory_order_relaxed);
}

bool out_thread_is_marked() {
    return marked.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

PlayerLock::PlayerLock() {
    AcquireSRWLockExclusive(&player_lock);
}

PlayerLock::~PlayerLock() {
    ReleaseSRWLockExclusive(&player_lock);
}

} // namespace vex
