#include "player/song/source_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vex {

SrcFileHandle src_file_open(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    return fd < 0 ? SRC_NO_FILE : fd;
}

int64_t src_file_read_at(SrcFileHandle file, int64_t offset, void* destination, int64_t count) {
    ssize_t n;
    do {
        n = ::pread(static_cast<int>(file), destination, static_cast<size_t>(count),
                    static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : n;
}

void src_file_close(SrcFileHandle file) {
    ::close(static_cast<int>(file));
}

} // namespace vex
