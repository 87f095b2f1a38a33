// Input sources: the forward-reading byte stream the loader reads a module from (memory, file
// through an 8192-byte block cache, or a raw-data resource). One static instance, used only on
// the thread that calls music_start, and only for the duration of one load.
#pragma once

#include <cstdint>

namespace vex {

constexpr uint32_t FILE_CACHE_SIZE = 8192;
constexpr uint32_t FILE_SIZE_UNLIMITED = 0xFFFFFFFFu;

// Fills in the source as music_start does: size = length, position 0, base = source, and the
// mode's routines chosen by the flags (SOURCE_MEMORY wins over SOURCE_FILE; neither = resource).
void src_setup(const void* source, uint32_t length, uint32_t flags);
// Opens the source; false when it cannot be opened (missing file or resource), which fails the
// load.
bool src_open();
// Copies up to count bytes from the position; missing bytes leave the destination untouched.
void src_read(void* destination, int64_t count);
// Absolute or relative seek; a target outside 0..size is ignored.
void src_seek(int64_t offset, bool relative);
void src_close();

} // namespace vex
