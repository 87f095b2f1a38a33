// Nothing set aside on Windows: every write goes as before.
#include "tools/common/file_space.h"

namespace vex::cli {

bool file_reserve(FILE*, uint64_t, uint64_t) {
    return false;
}

void file_release_unused_space(FILE*) {}

void enlarge_pipe(FILE*) {}

} // namespace vex::cli
