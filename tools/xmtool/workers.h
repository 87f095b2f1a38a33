// Work spread over worker processes: the player renders one song per process, so a batch runs
// each song in a process of its own. POSIX forks (workers_posix.cpp); Windows runs them one after
// another in this process (workers_win32.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vex::xmtool {

struct WorkResult {
    int code = 0;
    std::string error;
    // The worker failed, not the task (it could not be started, or was killed): error tells how,
    // naming no task.
    bool by_worker = false;
};

struct WorkOutcome {
    std::vector<WorkResult> results; // by index
    // The signal that stopped the work (any that would have ended this process: SIGINT, SIGTERM,
    // SIGHUP, SIGALRM, ...), 0 for none: the workers running were given it too, and no more were
    // started. The caller then ends by it.
    int signal = 0;
};

// Called whenever a task starts or ends, with the numbers of tasks that succeeded and failed so
// far and the indexes running.
using WorkProgress =
    std::function<void(size_t succeeded, size_t failed, const std::vector<size_t>&)>;

// Runs task(i) for every i below count, at most jobs at a time (fewer while the system lets no
// more start); task returns the exit code and sets its error. The temporary files of a worker
// killed outright are removed (tools/common/interrupt_cleanup.h).
WorkOutcome run_workers(size_t count, unsigned jobs,
                        const std::function<int(size_t, std::string&)>& task,
                        const WorkProgress& progress);

} // namespace vex::xmtool
