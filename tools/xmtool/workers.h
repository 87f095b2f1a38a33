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
};

struct WorkOutcome {
    std::vector<WorkResult> results; // by index
    // The signal (SIGINT, SIGTERM, SIGHUP or SIGQUIT) that stopped the work, 0 for none: the
    // workers running were given it too, and no more were started. The caller then ends by it.
    int signal = 0;
};

// Runs task(i) for every i below count, at most jobs at a time; task returns the exit code and
// sets its error. progress is called in this process whenever a task starts or ends, with the
// number done and the indexes running.
WorkOutcome run_workers(size_t count, unsigned jobs,
                        const std::function<int(size_t, std::string&)>& task,
                        const std::function<void(size_t, const std::vector<size_t>&)>& progress);

} // namespace vex::xmtool
