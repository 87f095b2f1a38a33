// Names taken apart as std::filesystem::path does for the names the tools meet, and the
// directories made one by one.
#include "tools/common/file_system.h"

#include <cerrno>

namespace vex::cli {

namespace {

// Where the last part of a name begins.
size_t name_start(const std::string& path) {
    size_t i = path.size();
    while (i > 0 && !ends_directory(path[i - 1])) --i;
    return i;
}

// Where the extension of a file name begins: its last '.', but not a leading one (".profile")
// nor in "..".
size_t extension_start(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 || name == ".." ? name.size() : dot;
}

} // namespace

std::string file_name(const std::string& path) {
    return path.substr(name_start(path));
}

std::string file_stem(const std::string& path) {
    const std::string name = file_name(path);
    return name.substr(0, extension_start(name));
}

std::string file_extension(const std::string& path) {
    const std::string name = file_name(path);
    return name.substr(extension_start(name));
}

std::string parent_path(const std::string& path) {
    size_t end = name_start(path);
    // The separators before the name go, but not a root's or a drive's ("/", "C:\", "C:").
    while (end > 1 && ends_directory(path[end - 1]) && path[end - 1] != ':' && path[end - 2] != ':')
        --end;
    return path.substr(0, end);
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return ends_directory(dir.back()) ? dir + name : dir + "/" + name;
}

int make_directories(const std::string& path) {
    FileStatus st;
    const int error = file_status(path, st);
    if (error == 0) return st.type == FileType::directory ? 0 : ENOTDIR;
    if (error != ENOENT) return error;
    const std::string parent = parent_path(path);
    if (!parent.empty() && parent != path) {
        if (const int above = make_directories(parent)) return above;
    }
    const int made = make_directory(path);
    // Made meanwhile by someone else, or the name ends in a separator already made ("out/").
    if (made == 0 || (file_status(path, st) == 0 && st.type == FileType::directory)) return 0;
    return made;
}

} // namespace vex::cli
