// Linux's fallocate, which never writes to set space aside (posix_fallocate writes zeros where the
// file system cannot, which would double the cost).
#include "tools/common/file_space.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vex::cli {

bool file_reserve(FILE* f, uint64_t offset, uint64_t length) {
    return fallocate(fileno(f), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
}

void file_release_unused_space(FILE* f) {
    struct stat st;
    // Truncating to the size it has frees the blocks past the end.
    if (fstat(fileno(f), &st) == 0) (void)ftruncate(fileno(f), st.st_size);
}

} // namespace vex::cli
