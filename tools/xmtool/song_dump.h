// Descriptions of the song open in the player's song view (<vexomarin/song_view.h>): the JSON
// object of `xmtool info --json` and the readable summary.
#pragma once

#include "tools/xmtool/song_names.h"

#include <vexomarin/offline.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace vex::xmtool {

// CRC-32 with zlib's polynomial (reflected 0xEDB88320), continuing from crc.
uint32_t crc32(const void* data, size_t bytes, uint32_t crc = 0);
// JSON string literal, quotes included.
std::string json_string(const char* text);

// What xmtool info tells beside the song view: one pass (music_scan) and the names.
struct SongFacts {
    MusicPass pass;
    SongNames names;
};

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
