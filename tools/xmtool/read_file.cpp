/*
 * Loads a whole song into memory from a path or from standard input, under one size limit. A path
 * is checked before it is opened, so a directory or an oversized regular file is refused without
 * reading a byte. The read loop then counts for itself, which covers pipes. Failures return false
 * with a message led by the input's name.
 */
#include "tools/common/file_system.h"
#include "tools/xmtool/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vex::xmtool {

namespace {

std::string too_large(const std::string& path) {
    return path + ": larger than any module the player can load (at most " +
           std::to_string(MAX_SONG_FILE_BYTES >> 20) + " MiB)";
}

} // namespace

// regular is written only once the status is known and is no directory, so a caller that reads it
// after a failure must set it first.
bool check_song_file(const std::string& path, bool& regular, std::string& error) {
    cli::FileStatus status;
    if (const int failure = cli::file_status(path, status)) {
        error = path + ": " + std::strerror(failure);
        return false;
    }
    if (status.type == cli::FileType::directory) {
        error = path + ": is a directory";
        return false;
    }
    regular = status.type == cli::FileType::regular;
    // A pipe or device passes here whatever size it reports; the loop in read_file holds it to the
    // limit.
    if (regular && status.size > MAX_SONG_FILE_BYTES) {
        error = too_large(path);
        return false;
    }
    return true;
}

std::string input_name(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bool regular = false;
    const bool from_stdin = path == "-";
    if (!from_stdin && !check_song_file(path, regular, error)) return false;
    FILE* f = from_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (from_stdin) cli::set_binary_mode(stdin);
    const auto done = [&] {
        if (!from_stdin) std::fclose(f);
    };
    // Read once, in whatever size it comes (a pipe has none), but never past the limit.
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Tested before the append, so a song of exactly the limit still loads.
        if (bytes.size() + n > MAX_SONG_FILE_BYTES) {
            done();
            bytes.clear();
            error = too_large(input_name(path));
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const bool failed = std::ferror(f) != 0;
    // Taken before done(), since fclose may overwrite errno.
    const int saved = errno;
    done();
    // After a read error bytes keeps the part already read, so callers must go by the result.
    if (failed) {
        error = input_name(path) + ": " + std::strerror(saved);
        return false;
    }
    return true;
}

} // namespace vex::xmtool
