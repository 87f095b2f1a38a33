// xmtool: command-line client of the module player. `xmtool CMD [ARGS]`; see `xmtool --help`.
#include "tools/xmtool/commands.h"

#include <cstdio>
#include <cstring>

namespace vex::xmtool {
namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* help; // one line
};

// Add a subcommand here (and its cmd_*.cpp beside this file).
constexpr Command COMMANDS[] = {
    {"info", cmd_info, "print a summary of a module (--json: one JSON object)"},
    {"render", cmd_render, "render a module offline to WAV or raw PCM"},
    {"play", cmd_play, "play a module through the sound device, with a live status line"},
};

const Command* find(const char* name) {
    for (const Command& c : COMMANDS)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

void print_overview(FILE* out) {
    std::fprintf(out, "usage: xmtool COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& c : COMMANDS) std::fprintf(out, "  %-8s %s\n", c.name, c.help);
    std::fprintf(out,
                 "\n`xmtool help COMMAND` or `xmtool COMMAND --help` for a command's usage.\n");
}

int run(int argc, char** argv) {
    if (argc < 2) {
        print_overview(stderr);
        return EXIT_USAGE;
    }
    if (is_help(argv[1])) {
        print_overview(stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "help") == 0) {
        if (argc < 3) {
            print_overview(stdout);
            return 0;
        }
        const Command* c = find(argv[2]);
        if (!c) {
            std::fprintf(stderr, "xmtool: unknown command '%s'\n", argv[2]);
            return EXIT_USAGE;
        }
        char help_flag[] = "--help";
        char* help_argv[] = {argv[2], help_flag, nullptr};
        return c->run(2, help_argv);
    }
    const Command* c = find(argv[1]);
    if (!c) {
        std::fprintf(stderr, "xmtool: unknown command '%s'\n\n", argv[1]);
        print_overview(stderr);
        return EXIT_USAGE;
    }
    return c->run(argc - 1, argv + 1);
}

} // namespace

bool is_help(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

} // namespace vex::xmtool

int main(int argc, char** argv) {
    return vex::xmtool::run(argc, argv);
}
