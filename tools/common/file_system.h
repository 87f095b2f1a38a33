// What the tools ask of the file system, in plain C++ over the system's own calls: std::filesystem
// brought the C++ runtime's locale machinery into every statically linked tool (xmtool went from
// 0.25 MB to 1.4 MB stripped). One implementation per platform (file_system_posix.cpp,
// file_system_win32.cpp); the handling of names, alike everywhere, is in file_system.cpp.
// Failures are errno values (0: none).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vex::cli {

enum class FileType { none, regular, directory, fifo, socket, other };

struct FileStatus {
    FileType type = FileType::none; // none: nothing has that name
    uint64_t size = 0;              // of a regular file
};

// What a name leads to, its symbolic links followed. Nothing there is ENOENT (or ENOTDIR, when a
// directory in the name is a file) with the type none.
int file_status(const std::string& path, FileStatus& status);

// What two names share exactly when they reach one existing file (through links, hard links,
// other spellings): its device and file number. Empty when nothing is there.
std::string file_identity(const std::string& path);

// The name made absolute, with what exists of it resolved (links, "." and ".."), so that two names
// of a file yet to be made compare equal.
std::string resolved_path(const std::string& path);

// Where a name leads: the name itself, or the file its symbolic links end at, which need not exist
// yet (a link to a new file makes that file). ELOOP after 40 links.
std::string link_target(const std::string& path, int& error);

// 0 when this process may write the existing file at path (as the system judges it for this
// process: root may write a read-only file), else why not.
int check_writable(const std::string& path);

// Renames from onto to, replacing a file that is there.
int replace_file(const std::string& from, const std::string& to);

// Makes a directory and those above it that are missing; 0 also when it is there already.
int make_directories(const std::string& path);

// Sets a standard stream that carries data (PCM, statistics, a song) to pass its bytes as they
// are: Windows' text mode would turn each 0x0A into 0x0D 0x0A, or take them out on reading.
void set_binary_mode(FILE* stream);

// Names, taken apart as the platform writes them ("dir/song.xm": "song.xm", "song", ".xm", "dir").
std::string file_name(const std::string& path);
std::string file_stem(const std::string& path);
std::string file_extension(const std::string& path);
std::string parent_path(const std::string& path);
// dir/name, with no separator doubled; name alone where dir is empty.
std::string join_path(const std::string& dir, const std::string& name);

// The platform's: whether c ends a directory's part of a name ('/', and '\\' and a drive's ':' on
// Windows), and one new directory.
bool ends_directory(char c);
int make_directory(const std::string& path);

} // namespace vex::cli
