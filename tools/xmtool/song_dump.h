// Descriptions of the song open in the player's song view (<vexomarin/song_view.h>): the JSON
// object of `xmtool info --json` and the readable summary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vex::xmtool {

// CRC-32 with zlib's polynomial (reflected 0xEDB88320), continuing from crc.
uint32_t crc32(const void* data, size_t bytes, uint32_t crc = 0);
// JSON string literal, quotes included.
std::string json_string(const char* text);

// The open song's object, {"ok": true, ...}.
std::string song_json();
// What a song that does not load gives: {"ok": false, "error": reason}; no title of a file
// that may be no module at all.
std::string song_json_failure(const char* reason);
void song_print_summary(FILE* out);

} // namespace vex::xmtool
