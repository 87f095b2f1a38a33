#include "intro/intro.h"

#include <cstdio>
#include <cstring>

#ifndef VEX_VERSION
#define VEX_VERSION "unknown"
#endif

namespace {

// Only fputs: the intro links no printf of its own (on Windows it would bring 20 KiB).
int usage_error(const char* what, const char* argument) {
    std::fputs("vexomarin: ", stderr);
    std::fputs(what, stderr);
    std::fputs(argument, stderr);
    std::fputs("\nTry 'vexomarin --help' for more information.\n", stderr);
    return 2;
}

} // namespace

// The command line follows every program's rules: --help (-h), --version (-V), and `--` ends
// the options. The intro takes nothing else.
int main(int argc, char** argv) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
            std::fputs(
                "usage: vexomarin\n\n"
                "Plays the Vexomarin intro and its song in a window of its own, until the\n"
                "window is closed. It takes no arguments and reads no files.\n\n"
                "  -h, --help  this text;  -V, --version  the version\n\n"
                "exit codes: 0 done, 1 no display, 2 a wrong command line, 130 interrupted\n",
                stdout);
            return 0;
        } else if (options && (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-V") == 0)) {
            std::fputs("vexomarin (Vexomarin) " VEX_VERSION "\n", stdout);
            return 0;
        } else {
            return options && a[0] == '-' && a[1] ? usage_error("unknown option ", a)
                                                  : usage_error("takes no arguments, not ", a);
        }
    }
    return vex::intro_main();
}
