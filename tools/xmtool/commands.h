// xmtool's subcommands. Each takes its own arguments with argv[0] = the subcommand's name, prints
// its usage on --help, and returns the process exit code (tools/common/command_line.h).
#pragma once

#include "tools/common/command_line.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vex::xmtool {

int cmd_info(int argc, char** argv);
int cmd_render(int argc, char** argv);
int cmd_play(int argc, char** argv);

using cli::EXIT_FAILED;
using cli::EXIT_USAGE;

// No loadable module is larger: at most 256 MiB of sample data, 256 patterns of at most 64 KiB
// packed, and headers. A bigger file is refused before it is read.
constexpr uint64_t MAX_SONG_FILE_BYTES = uint64_t{288} << 20;

// Whether the file can be a song: it exists, is no directory, and (a regular file) is not too
// large. regular: false for a pipe or a device. On failure error is "NAME: reason".
bool check_song_file(const std::string& path, bool& regular, std::string& error);
// Reads a whole file once, never more than MAX_SONG_FILE_BYTES; error as above. "-" is
// standard input. A file whose module header the loader refuses whatever follows it (no
// patterns, no channels, ...) is read only that far: the loader refuses those bytes for the same
// reason, in the same words, and a stream without end (/dev/zero) is not read on to the limit.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// The name of an input in messages: "standard input" for "-".
std::string input_name(const std::string& path);

} // namespace vex::xmtool
