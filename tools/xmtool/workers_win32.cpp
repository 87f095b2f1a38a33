// Windows: no fork, and one song per process is a rule of the player's state, not of a process
// started anew; the songs are rendered one after another here.
#include "tools/xmtool/workers.h"

namespace vex::xmtool {

WorkOutcome run_workers(size_t count, unsigned,
                        const std::function<int(size_t, std::string&)>& task,
                        const WorkProgress& progress) {
    WorkOutcome outcome;
    outcome.results.resize(count);
    size_t failed = 0;
    for (size_t i = 0; i < count; ++i) {
        progress(i - failed, failed, {i});
        outcome.results[i].code = task(i, outcome.results[i].error);
        failed += outcome.results[i].code != 0;
    }
    progress(count - failed, failed, {});
    return outcome;
}

} // namespace vex::xmtool
