// xmtool's subcommands. Each takes its own arguments with argv[0] = the subcommand's name, prints
// its usage on --help, and returns the process exit code: 0 success, 1 the operation failed (a song
// that does not load, ...), 2 a usage error or a file that cannot be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vex::xmtool {

int cmd_info(int argc, char** argv);
int cmd_render(int argc, char** argv);
int cmd_play(int argc, char** argv);

// Shared by the subcommands.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Reads a whole file; on failure returns false and sets error to "NAME: reason".
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool is_help(const char* arg);

} // namespace vex::xmtool
