#include "tools/common/file_system.h"
#include "tools/xmtool/commands.h"

#include <vexomarin/player.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vex::xmtool {

namespace {

std::string too_large(const std::string& path) {
    return path + ": larger than any module the player can load (at most " +
           std::to_string(MAX_SONG_FILE_BYTES >> 20) + " MiB)";
}

// The module header up to its counts: song length, restart, channels, patterns, instruments,
// flags, speed and tempo end at byte 80.
constexpr size_t HEADER_COUNTS_BYTES = 80;

// Whether the loader refuses a file that starts with these bytes, whatever follows: the counts
// it checks first (no patterns, a song length of 0 or above 256, a channel count whose low byte
// is 0 or above 64), and the loader itself refusing the bytes alone, so that nothing it would
// load is kept from it.
bool refused_from_its_header(const std::vector<uint8_t>& head) {
    const auto word = [&head](size_t at) { return head[at] | head[at + 1] << 8; };
    const int song_length = word(64), channels = head[68], patterns = word(70);
    if (patterns != 0 && song_length >= 1 && song_length <= 256 && channels >= 1 && channels <= 64)
        return false;
    VexSong* song = nullptr;
    const bool loads = vex_song_load(head.data(), head.size(), &song) == VEX_OK;
    vex_song_free(song);
    return !loads;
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
    // The header's counts first, judged as soon as they are in: a stream that cannot be a
    // module (/dev/zero) is not read on up to the limit. What is read then goes to the loader,
    // which refuses it for the same reason as the whole.
    bytes.assign(HEADER_COUNTS_BYTES, 0);
    bytes.resize(std::fread(bytes.data(), 1, HEADER_COUNTS_BYTES, f));
    if (bytes.size() == HEADER_COUNTS_BYTES && refused_from_its_header(bytes)) {
        done();
        return true;
    }
    // Then the rest, once, in whatever size it comes (a pipe has none), never past the limit.
    uint8_t chunk[65536];
    size_t n;
    while (!std::ferror(f) && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes.size() + n > MAX_SONG_FILE_BYTES) {
            done();
            bytes.clear();
            error = too_large(input_name(path));
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    const bool failed = std::ferror(f) != 0;
    const int saved = errno;
    done();
    if (failed) {
        error = input_name(path) + ": " + std::strerror(saved);
        return false;
    }
    return true;
}

} // namespace vex::xmtool
