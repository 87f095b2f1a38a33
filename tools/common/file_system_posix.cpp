// stat, realpath, readlink, access and rename.
#include "tools/common/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace vex::cli {

namespace {

FileType type_of(mode_t mode) {
    if (S_ISREG(mode)) return FileType::regular;
    if (S_ISDIR(mode)) return FileType::directory;
    if (S_ISFIFO(mode)) return FileType::fifo;
    if (S_ISSOCK(mode)) return FileType::socket;
    return FileType::other;
}

// The name of an existing file with its links, "." and ".." resolved; empty when it cannot be.
std::string real_path(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it is copied and then released
    // with free, not delete.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string resolved = real;
    std::free(real);
    return resolved;
}

} // namespace

bool ends_directory(char c) {
    return c == '/';
}

int make_directory(const std::string& path) {
    // The umask still takes its bits out of 0777.
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int file_status(const std::string& path, FileStatus& status) {
    // Reset before the call, so that a failure leaves the type none, which OutputFile::open relies
    // on after ENOENT.
    status = {};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    status.type = type_of(st.st_mode);
    status.size = status.type == FileType::regular ? static_cast<uint64_t>(st.st_size) : 0;
    return 0;
}

std::string file_identity(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    // An inode number is unique only within its device, hence both.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::string resolved_path(const std::string& path) {
    std::string real = real_path(path.empty() ? "." : path);
    if (!real.empty()) return real;
    // Not there (yet): its directory resolved, and the name after it.
    const std::string name = file_name(path);
    const std::string dir = parent_path(path);
    // Ends the recursion: a root or a name ending in a separator has no last part to put back.
    if (name.empty() || dir == path) return path;
    // With neither part there, "new/a.xm" resolves "new", which resolves ".", say "/w"; the names
    // are then joined back as "/w/new/a.xm".
    return join_path(resolved_path(dir.empty() ? "." : dir), name);
}

std::string link_target(const std::string& path, int& error) {
    error = 0;
    std::string p = path;
    std::vector<char> to(PATH_MAX);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // lstat looks at the link itself. For a dangling link the loop ends with ENOENT and p as
        // the missing target, which OutputFile::open takes as a file to make.
        if (::lstat(p.c_str(), &st) != 0) error = errno;
        if (error || !S_ISLNK(st.st_mode)) return p;
        const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
        if (n <= 0) {
            error = n < 0 ? errno : ENOENT;
            return p;
        }
        // readlink writes no terminating null, so the length comes from n; the check above keeps
        // front() off an empty string.
        const std::string target(to.data(), static_cast<size_t>(n));
        // A relative target counts from the link's own directory: "a/l.xm" pointing to "../b.xm"
        // gives "a/../b.xm".
        p = target.front() == '/' ? target : join_path(parent_path(p), target);
    }
    error = ELOOP;
    return p;
}

int check_writable(const std::string& path) {
    // The effective user's rights, which are the ones an open would meet.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int replace_file(const std::string& from, const std::string& to) {
    // rename replaces the target in one step but fails with EXDEV across file systems.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void set_binary_mode(FILE*) {}

} // namespace vex::cli
