#include "tools/xmtool/commands.h"

#include <cstdio>

namespace vex::xmtool {

int cmd_info(int argc, char** argv) {
    if (argc >= 2 && is_help(argv[1])) {
        std::printf("usage: xmtool info [--json] [--source memory|file] FILE\n");
        return 0;
    }
    std::fprintf(stderr, "xmtool info: not built yet\n");
    return EXIT_FAILED;
}

} // namespace vex::xmtool
