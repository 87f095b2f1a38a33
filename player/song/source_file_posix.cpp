/*
 * Backs the file source with descriptors: opening hands out regular files only, and because pread
 * takes its offset with each call, no file position has to be kept between reads.
 */
#include "player/song/source_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vex {

SrcFileHandle src_file_open(const char* name, int& error, int64_t& size) {
    // Non-blocking, so that a FIFO opens at once and can be refused; regular files ignore it.
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return SRC_NO_FILE;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = SRC_NOT_A_FILE;
        ::close(fd);
        return SRC_NO_FILE;
    }
    error = 0;
    size = st.st_size;
    return fd;
}

int64_t src_file_read_at(SrcFileHandle file, int64_t offset, void* destination, int64_t count) {
    ssize_t n;
    do {
        n = ::pread(static_cast<int>(file), destination, static_cast<size_t>(count),
                    static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    // An error looks like the end of the file to the caller; only an interrupted call is tried
    // again.
    return n < 0 ? 0 : n;
}

void src_file_close(SrcFileHandle file) {
    ::close(static_cast<int>(file));
}

} // namespace vex
