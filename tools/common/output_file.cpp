#include "tools/common/output_file.h"
#include "tools/common/file_space.h"
#include "tools/common/interrupt_cleanup.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace vex::cli {
namespace fs = std::filesystem;

namespace {

constexpr size_t BUFFER_BYTES = 256 * 1024;
// A long output's space is set aside this much at a time, from this size on (below it the calls
// would cost more than they save).
constexpr uint64_t RESERVE_STEP_BYTES = 4 << 20, RESERVE_FROM_BYTES = 1 << 20;

// ".NAME.XXXXXXXX.part" in the same directory, so the rename stays on one file system.
std::string temp_name_for(const std::string& path) {
    static std::mt19937_64 rng{std::random_device{}()};
    const fs::path p(path);
    char tag[24];
    std::snprintf(tag, sizeof tag, ".%08llx.part",
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFull));
    return (p.parent_path() / ("." + p.filename().string() + tag)).string();
}

} // namespace

bool OutputFile::open(const std::string& path, Writes writes) {
    discard();
    path_ = path;
    error_.clear();
    written_ = reserved_ = 0;
    reserving_ = path != "-";
    const bool buffered = writes == Writes::any;
    if (path == "-") {
        // Set before anything is written to it; the buffer lives as long as the stream, to the
        // end of the program.
        static bool stdout_set = false;
        if (!stdout_set) {
            stdout_set = true;
            if (buffered)
                std::setvbuf(stdout, new char[BUFFER_BYTES], _IOFBF, BUFFER_BYTES);
            else
                std::setvbuf(stdout, nullptr, _IONBF, 0);
        }
        to_stdout_ = true;
        stream_ = stdout;
        enlarge_pipe(stdout);
        return true;
    }
    for (int attempt = 0; attempt < 8 && !stream_; ++attempt) {
        temp_ = temp_name_for(path);
        std::error_code ec;
        if (fs::exists(temp_, ec)) continue;
        stream_ = std::fopen(temp_.c_str(), "wb");
        if (!stream_) {
            error_ = path + ": " + std::strerror(errno);
            temp_.clear();
            return false;
        }
        remove_on_interrupt(temp_.c_str());
        if (!buffered) {
            std::setvbuf(stream_, nullptr, _IONBF, 0);
        } else {
            if (!buffer_) buffer_ = std::make_unique<char[]>(BUFFER_BYTES);
            std::setvbuf(stream_, buffer_.get(), _IOFBF, BUFFER_BYTES);
        }
    }
    if (!stream_) error_ = path + ": cannot find a free temporary name beside it";
    return stream_ != nullptr;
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
    if (!failed()) {
        std::error_code ec;
        fs::rename(temp_, path_, ec);
        if (ec) fail(ec.message());
    }
    if (failed()) {
        std::error_code ec;
        fs::remove(temp_, ec);
    }
    forget_on_interrupt(temp_.c_str());
    temp_.clear();
    return !failed();
}

void OutputFile::discard() {
    if (stream_ && !to_stdout_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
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
