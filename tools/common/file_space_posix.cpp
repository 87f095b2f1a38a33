// Linux's fallocate, which never writes to set space aside (posix_fallocate writes zeros where the
// file system cannot, which would double the cost), and a larger pipe buffer.
#include "tools/common/file_space.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cstdio>

namespace vex::cli {

namespace {

// File systems whose fallocate only records an extent: on ext4 a 4 MiB call took 0.08-0.12 ms
// here; on tmpfs 2-2.9 ms, since it allocates and clears the pages itself, which the writes do
// anyway.
bool reserving_is_cheap(int fd) {
#if defined(__linux__)
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    constexpr long XFS_MAGIC = 0x58465342;
    switch (static_cast<long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_MAGIC:
    case BTRFS_SUPER_MAGIC: return true;
    default: return false;
    }
#else
    (void)fd;
    return true;
#endif
}

} // namespace

bool file_reserve(FILE* f, uint64_t offset, uint64_t length) {
#if defined(__linux__)
    return reserving_is_cheap(fileno(f)) &&
           fallocate(fileno(f), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
#else
    (void)f, (void)offset, (void)length;
    return false;
#endif
}

void file_release_unused_space(FILE* f) {
    struct stat st;
    // Truncating to the size it has frees the blocks past the end.
    if (fstat(fileno(f), &st) == 0) (void)ftruncate(fileno(f), st.st_size);
}

void enlarge_pipe(FILE* f) {
#if defined(__linux__)
    const int fd = fileno(f);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    // The most an unprivileged process may ask for (/proc/sys/fs/pipe-max-size), 1 MiB by default;
    // a pipe already as large or larger stays as it is.
    int wanted = PIPE_WANTED_BYTES;
    if (FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        int max = 0;
        if (std::fscanf(limit, "%d", &max) == 1 && max > 0 && max < wanted) wanted = max;
        std::fclose(limit);
    }
    if (fcntl(fd, F_GETPIPE_SZ) < wanted) (void)fcntl(fd, F_SETPIPE_SZ, wanted);
#else
    (void)f;
#endif
}

} // namespace vex::cli
