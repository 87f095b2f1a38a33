// Space set aside on the file system ahead of the writes that fill it: a long output that is
// given its blocks in a few large pieces costs the system less than one whose every page asks
// for its own (on ext4, 67 MB took 17 ms of writes, 13 ms with 4 MiB set aside at a time). One
// implementation per platform (file_space_posix.cpp, file_space_win32.cpp). Only where the file
// system does it cheaply: elsewhere (tmpfs) file_reserve declines.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vex::cli {

// Sets aside bytes [offset, offset + length) of the open file for writes to come, leaving its
// size as it is; false when the file system cannot (nothing was done, writes work as before).
bool file_reserve(FILE* f, uint64_t offset, uint64_t length);
// Gives back what was set aside past the file's end, once everything is written and flushed.
void file_release_unused_space(FILE* f);

// The pipe buffer an output that is a pipe is given, where the system allows it: the default
// 64 KiB made each 256 KiB write wait for the reader four times (juho, 349 s, went into a pipe
// read by wc in 121.5 ms, in 65.5 ms with 1 MiB: medians of 15).
constexpr int PIPE_WANTED_BYTES = 1 << 20;
// Enlarges the pipe f writes to, when it is one; anything else, or a refusal, leaves it as it is.
void enlarge_pipe(FILE* f);

} // namespace vex::cli
