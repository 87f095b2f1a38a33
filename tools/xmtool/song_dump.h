// Descriptions of the song open in the player's song view (<vexomarin/song_view.h>): the JSON
// object of `xmtool info --json` and the readable summary.
#pragma once

#include <vexomarin/offline.h>
#include <vexomarin/player.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace vex::xmtool {

// CRC-32 with zlib's polynomial (reflected 0xEDB88320), continuing from crc.
uint32_t crc32(const void* data, size_t bytes, uint32_t crc = 0);
// JSON string literal, quotes included.
std::string json_string(const char* text);

// What xmtool info tells beside the song view: the song's handle for the names and the tracker,
// and one pass (its length, rows and end).
struct SongFacts {
    const VexSong* song;
    MusicPass pass;
    uint32_t version; // the header's format version word, 0x0104 for 1.04
};

// "1.04"
std::string format_version_text(uint32_t version);

// m:ss.mmm of a number of frames at 48000 per second, milliseconds truncated.
std::string pass_length_text(uint64_t frames);
uint64_t pass_milliseconds(uint64_t frames);

// The open song's object, {"ok": true, ...}. With facts, the pass's duration_ms and loops_to,
// the tracker and every instrument's and sample's name are added.
std::string song_json(const SongFacts* facts = nullptr);
// What a song that does not load gives: {"ok": false, "error": reason}; no title of a file
// that may be no module at all.
std::string song_json_failure(const char* reason);
void song_print_summary(FILE* out, const SongFacts* facts = nullptr);

} // namespace vex::xmtool
