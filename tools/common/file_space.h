// Space set aside on the file system ahead of the writes that fill it: a long output that is
// given its blocks in a few large pieces costs the system less than one whose every page asks
// for its own (on ext4, 67 MB took 17 ms of writes, 13 ms with 4 MiB set aside at a time). One
// implementation per platform (file_space_posix.cpp, file_space_win32.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

namespace vex::cli {

// Sets aside bytes [offset, offset + length) of the open file for writes to come, leaving its
// size as it is; false when the file system cannot (nothing was done, writes work as before).
bool file_reserve(FILE* f, uint64_t offset, uint64_t length);
// Gives back what was set aside past the file's end, once everything is written and flushed.
void file_release_unused_space(FILE* f);

} // namespace vex::cli
