#include "player/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace vex {

void out_raise_priority(std::thread& thread) {
    // Real-time round-robin needs a privilege most users lack; failing leaves the thread as is.
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    pthread_setschedparam(thread.native_handle(), SCHED_RR, &param);
}

} // namespace vex
