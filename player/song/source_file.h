// The platform's file calls behind the file source: one file per platform
// (source_file_posix.cpp, source_file_win32.cpp). Internal to the input sources.
#pragma once

#include "player/song/source.h"

#include <cstdint>

namespace vex {

constexpr SrcFileHandle SRC_NO_FILE = -1;

// The reason of a failed open when the name is there but is no regular file: a FIFO, a device
// or a directory. The source reads at offsets, which only a regular file serves, and opening a
// FIFO with no writer would wait for one for ever.
constexpr int SRC_NOT_A_FILE = -1;

// Opens an existing regular file for reading and tells its size; SRC_NO_FILE when it cannot be
// opened, with error set to the system's errno or SRC_NOT_A_FILE. Never waits for a writer.
SrcFileHandle src_file_open(const char* name, int& error, int64_t& size);
// Reads up to count bytes at offset with one system call; the bytes read, 0 at the end of the
// file or on an error.
int64_t src_file_read_at(SrcFileHandle file, int64_t offset, void* destination, int64_t count);
void src_file_close(SrcFileHandle file);

} // namespace vex
