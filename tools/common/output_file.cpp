#include "tools/common/output_file.h"
#include "tools/common/file_space.h"
#include "tools/common/file_system.h"
#include "tools/common/interrupt_cleanup.h"

#include <cerrno>
#include <cstring>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <random>

namespace vex::cli {

namespace {

constexpr size_t BUFFER_BYTES = 256 * 1024;
// A long output's space is set aside this much at a time, from this size on (below it the calls
// would cost more than they save).
constexpr uint64_t RESERVE_STEP_BYTES = 4 << 20, RESERVE_FROM_BYTES = 1 << 20;

// The longest name the usual file systems take (ext4, XFS, btrfs; NTFS counts UTF-16 units).
constexpr size_t NAME_MAX_BYTES = 255;

// ".NAME.XXXXXXXX.part" in the same directory, so the rename stays on one file system; NAME is cut
// where the whole would be longer than a name may be.
std::string temp_name_for(const std::string& path) {
    static std::mt19937_64 rng{std::random_device{}()};
    char tag[24];
    std::snprintf(tag, sizeof tag, ".%08llx.part",
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFull));
    std::string name = file_name(path);
    const size_t room = NAME_MAX_BYTES - 1 - std::strlen(tag);
    if (name.size() > room) {
        size_t cut = room;
        // Not inside a UTF-8 character, whose later bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return join_path(parent_path(path), "." + name + tag);
}

// The new file takes the old one's permissions, and its owner and group where this process may
// give them (root, or a group it is in); from the start, so that a private file's next version
// is never readable by others while it is written.
void take_attributes(FILE* stream, const std::string& old) {
#ifndef _WIN32
    struct stat st;
    if (::stat(old.c_str(), &st) != 0) return;
    const int fd = fileno(stream);
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        (void)!::fchown(fd, st.st_uid, st.st_gid); // a failure keeps this process's own
    (void)!::fchmod(fd, st.st_mode & 07777);
#else
    (void)stream;
    (void)old;
#endif
}

} // namespace

bool OutputFile::open(const std::string& path, Writes writes, bool seeks) {
    discard();
    take_oversize_as_error();
    path_ = path;
    to_stdout_ = path == "-";
    error_.clear();
    written_ = reserved_ = 0;
    reserving_ = path != "-";
    const bool buffered = writes == Writes::any;
    if (to_stdout_) {
        if (seeks) {
            fail("only raw PCM can go to standard output");
            return false;
        }
        // Set before anything is written to it; the buffer lives as long as the stream, to the
        // end of the program.
        static bool stdout_set = false;
        if (!stdout_set) {
            stdout_set = true;
            set_binary_mode(stdout);
            if (buffered)
                std::setvbuf(stdout, new char[BUFFER_BYTES], _IOFBF, BUFFER_BYTES);
            else
                std::setvbuf(stdout, nullptr, _IONBF, 0);
        }
        stream_ = stdout;
        enlarge_pipe(stdout);
        return true;
    }
    int error = 0;
    target_ = link_target(path, error);
    FileStatus there;
    if (error == 0) error = file_status(target_, there);
    if (error != 0 && error != ENOENT) {
        error_ = path + ": " + std::strerror(error);
        return false;
    }
    if (there.type == FileType::directory) {
        error_ = path + ": " + std::strerror(EISDIR);
        return false;
    }
    if (there.type != FileType::none && there.type != FileType::regular) {
        if (!open_through(path, there.type, seeks)) return false;
    } else if (!open_beside(path, there.type == FileType::regular)) {
        return false;
    }
    if (!buffered) {
        std::setvbuf(stream_, nullptr, _IONBF, 0);
    } else {
        if (!buffer_) buffer_ = std::make_unique<char[]>(BUFFER_BYTES);
        std::setvbuf(stream_, buffer_.get(), _IOFBF, BUFFER_BYTES);
    }
    return true;
}

// A temporary file beside the target, which commit() renames onto it. A file that is there must
// be one this process may write, as cp and a shell's > would: its directory alone would let the
// rename replace even a read-only file. Where the directory takes no new file (this user may not
// write in it, or the name cannot grow) but the file may be written, it is written in place, as
// they write it: a failure then leaves it cut short.
bool OutputFile::open_beside(const std::string& path, bool replaces) {
    if (replaces) {
        if (const int error = check_writable(target_)) {
            error_ = path + ": " + std::strerror(error);
            return false;
        }
    }
    int error = 0;
    for (int attempt = 0; attempt < 8 && !stream_ && error == 0; ++attempt) {
        temp_ = temp_name_for(target_);
        FileStatus taken;
        if (file_status(temp_, taken) == 0) continue;
        // Known before it exists, so that no signal finds it unknown.
        remove_on_interrupt(temp_.c_str());
        stream_ = std::fopen(temp_.c_str(), "wb");
        if (!stream_) {
            error = errno;
            forget_on_interrupt(temp_.c_str());
            temp_.clear();
        }
    }
    if (!stream_ && error == 0) {
        temp_.clear();
        error_ = path + ": cannot find a free temporary name beside it";
        return false;
    }
    if (!stream_) {
        if (replaces && (error == EACCES || error == EPERM || error == ENAMETOOLONG)) {
            stream_ = std::fopen(target_.c_str(), "wb");
            if (stream_) return true;
            error = errno;
        }
        error_ = path + ": " + std::strerror(error);
        return false;
    }
    if (replaces) take_attributes(stream_, target_);
    return true;
}

// A device, a FIFO or a terminal: opened as it is. What cannot go back is no place for a writer
// that does; a FIFO is refused before the open, which would wait for a reader.
bool OutputFile::open_through(const std::string& path, FileType type, bool seeks) {
    reserving_ = false;
    const char* const refusal = "only raw PCM can go to a FIFO, a pipe or a terminal";
    if (seeks && (type == FileType::fifo || type == FileType::socket)) {
        fail(refusal);
        return false;
    }
    stream_ = std::fopen(path.c_str(), "wb");
    if (!stream_) {
        error_ = path + ": " + std::strerror(errno);
        return false;
    }
    if (seeks && std::fseek(stream_, 0, SEEK_CUR) != 0) {
        std::fclose(stream_);
        stream_ = nullptr;
        fail(refusal);
        return false;
    }
    return true;
}

bool OutputFile::write(const void* bytes, size_t size) {
    if (failed() || !stream_) return false;
    written_ += size;
    if (reserving_ && written_ > reserved_ && written_ >= RESERVE_FROM_BYTES) {
        const uint64_t from = written_ - size;
        reserved_ = written_ + RESERVE_STEP_BYTES;
        reserving_ = file_reserve(stream_, from, reserved_ - from);
    }
    if (size != 0 && std::fwrite(bytes, 1, size, stream_) != size) return check();
    return true;
}

void OutputFile::fail(const std::string& reason) {
    if (!failed()) error_ = (to_stdout_ ? STDOUT_NAME : path_) + ": " + reason;
}

bool OutputFile::check() {
    if (stream_ && std::ferror(stream_)) fail(errno != 0 ? std::strerror(errno) : "write error");
    return !failed();
}

bool OutputFile::commit() {
    if (!stream_) return !failed();
    errno = 0;
    if (std::fflush(stream_) != 0) check();
    check();
    if (to_stdout_) {
        stream_ = nullptr;
        return !failed();
    }
    if (reserved_ != 0 && !failed()) file_release_unused_space(stream_);
    if (std::fclose(stream_) != 0) fail(std::strerror(errno));
    stream_ = nullptr;
    if (temp_.empty()) return !failed(); // written straight through
    if (!failed()) {
        if (const int error = replace_file(temp_, target_)) fail(std::strerror(error));
    }
    if (failed()) std::remove(temp_.c_str());
    forget_on_interrupt(temp_.c_str());
    temp_.clear();
    return !failed();
}

void OutputFile::discard() {
    if (stream_ && !to_stdout_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
        forget_on_interrupt(temp_.c_str());
        temp_.clear();
    }
}

bool finish_stdout(const char* program) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "%s: %s: %s\n", program, STDOUT_NAME,
                 errno != 0 ? std::strerror(errno) : "write error");
    return false;
}

} // namespace vex::cli
