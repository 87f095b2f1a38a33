// Descriptions of a loaded song, read through its handle: the JSON object of `xmtool info
// --json` and the readable summary.
#pragma once

#include <vexomarin/player.h> /* and music_sync.h */

#include <cstdint>
#include <cstdio>
#include <string>

namespace vex::xmtool {

// CRC-32 with zlib's polynomial (reflected 0xEDB88320), continuing from crc.
uint32_t crc32(const void* data, size_t bytes, uint32_t crc = 0);
// JSON string literal, quotes included.
std::string json_string(const char* text);

// The song xmtool info describes, and the header's format version word, which the player keeps
// no copy of (0x0104 for 1.04).
struct SongFacts {
    const VexSong* song;
    uint32_t version;
};

// "1.04"
std::string format_version_text(uint32_t version);

// m:ss.mmm of a number of frames at 48000 per second, milliseconds truncated.
std::string pass_length_text(uint64_t frames);
uint64_t pass_milliseconds(uint64_t frames);

// The song's object, {"ok": true, ...}: its records, the pass's duration_ms and loops_to, the
// tracker and every instrument's and sample's name.
std::string song_json(const SongFacts& facts);
// What a song that does not load gives: {"ok": false, "error": reason}; no title of a file
// that may be no module at all.
std::string song_json_failure(const char* reason);
void song_print_summary(FILE* out, const SongFacts& facts);

} // namespace vex::xmtool
