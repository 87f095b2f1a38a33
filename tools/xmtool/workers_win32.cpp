// Windows: no fork, and one song per process is a rule of the player's state, not of a process
// started anew; the songs are rendered one after another here.
#include "tools/xmtool/workers.h"

namespace vex::xmtool {

WorkOutcome run_workers(size_t count, unsigned,
                        const std::function<int(size_t, std::string&)>& task,
                        const std::function<void(size_t, const std::vector<size_t>&)>& progress) {
    WorkOutcome outcome;
    outcome.results.resize(count);
    for (size_t i = 0; i < count; ++i) {
        progress(i, {i});
        outcome.results[i].code = task(i, outcome.results[i].error);
    }
    progress(count, {});
    return outcome;
}

} // namespace vex::xmtool
