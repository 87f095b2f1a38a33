#include "tools/xmtool/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vex::xmtool {

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    const int saved = errno;
    std::fclose(f);
    if (failed) {
        error = path + ": " + std::strerror(saved);
        return false;
    }
    return true;
}

} // namespace vex::xmtool
