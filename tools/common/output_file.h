// An output that appears whole or not at all: written into a temporary file beside its name and
// renamed into place by commit() only when everything succeeded. A failure, or an output never
// committed, leaves no new file and the file that was there before untouched. The new file takes
// the old one's permissions (and owner and group, where the system allows); a file this process
// may not write is refused, as cp refuses it. Where no file can be made beside it (a directory
// this user may not write in), a file that may be written is written in place, as cp writes it.
// A symbolic link is followed: its target is replaced so, and the link stays. Anything else that
// is there (a device, a FIFO, a terminal) is written straight through, as a shell's redirection
// would; "-" is standard output, which is written directly too. A write past the file-size limit
// is a failure like any other (interrupt_cleanup.h).
#pragma once

#include "tools/common/file_system.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace vex::cli {

// What an output is written in: pieces of any size, gathered in a large buffer so that a long
// output takes few system calls, or chunks of the caller's own (a quarter of a megabyte or so),
// each handed to the system as it is, with no copy through a buffer.
enum class Writes { any, whole_chunks };

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Creates the temporary file (or opens what is written straight through, or takes standard
    // output); false with error() set. Standard output is set up by the first output that takes
    // it, to carry the bytes as they are (no text mode on Windows). seeks: the writer goes back to
    // rewrite what it wrote (a header), which a pipe, a FIFO or a terminal cannot take: those are
    // refused, a FIFO before it is opened.
    bool open(const std::string& path, Writes writes = Writes::any, bool seeks = false);
    bool is_open() const { return stream_ != nullptr; }
    bool is_stdout() const { return to_stdout_; }
    FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }

    // Writes all bytes; false from the first failure on, which error() names.
    bool write(const void* bytes, size_t size);
    // Records a failure met by someone else writing to stream(), e.g. a library; keeps the first.
    void fail(const std::string& reason);
    bool failed() const { return !error_.empty(); }
    // "PATH: the system's reason".
    const std::string& error() const { return error_; }

    // Flushes, closes and renames into place; false (error() set, nothing left) on a failure.
    bool commit();
    // Removes the temporary file; the old file, if any, stays as it was.
    void discard();

    // Records a failure of the writes made to stream() directly (fprintf, ...); false after one.
    bool check();

  private:
    bool open_beside(const std::string& path, bool replaces);
    bool open_through(const std::string& path, FileType type, bool seeks);

    std::string path_;
    std::string temp_;   // empty when written straight through (or in place)
    std::string target_; // what temp_ replaces: path_, or where its symbolic links lead
    FILE* stream_ = nullptr;
    std::unique_ptr<char[]> buffer_; // large, so that a long output takes few system calls
    bool to_stdout_ = false;
    // Bytes handed to write(), and the file's space set aside up to reserved_ (file_space.h).
    uint64_t written_ = 0, reserved_ = 0;
    bool reserving_ = false;
    std::string error_;
};

// The name an output file takes on standard output in messages.
constexpr const char* STDOUT_NAME = "standard output";

// Flushes standard output at the end of a program; false after reporting why it failed.
bool finish_stdout(const char* program);

} // namespace vex::cli
