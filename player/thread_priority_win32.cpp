#include "player/thread_priority.h"

#include <pthread.h>
#include <windows.h>

namespace vex {

void out_raise_priority(std::thread& thread) {
    // The posix-thread runtime wraps a Windows thread; its handle takes the priority.
    HANDLE handle = static_cast<HANDLE>(pthread_gethandle(thread.native_handle()));
    if (handle) SetThreadPriority(handle, THREAD_PRIORITY_TIME_CRITICAL);
}

} // namespace vex
