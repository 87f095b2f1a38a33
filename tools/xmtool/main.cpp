// xmtool: command-line client of the module player. `xmtool CMD [ARGS]`; see `xmtool --help`.
#include "tools/common/output_file.h"
#include "tools/xmtool/commands.h"

#include <cstdio>
#include <cstring>

namespace vex::xmtool {
namespace {

// Chooses a subcommand by the first argument and passes the remaining ones on. One table supplies
// both the lookup and the printed list, so the two cannot disagree. run answers the help and
// version requests itself, and main settles the exit code after standard output has been finished.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* help; // one line
};

// Add a subcommand here (and its cmd_*.cpp beside this file).
constexpr Command COMMANDS[] = {
    {"info", cmd_info, "print a summary of a module (--json: one JSON object)"},
    {"render", cmd_render, "render modules offline to WAV, FLAC, Ogg, AIFF or raw PCM"},
    {"play", cmd_play, "play a module through the sound device, with a live status line"},
};

const Command* find(const char* name) {
    for (const Command& c : COMMANDS)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

void print_overview(FILE* out) {
    std::fprintf(out, "usage: xmtool COMMAND [ARGS]\n       xmtool --help | --version\n\n"
                      "commands:\n");
    for (const Command& c : COMMANDS) std::fprintf(out, "  %-8s %s\n", c.name, c.help);
    std::fprintf(out,
                 "\n`xmtool help COMMAND` or `xmtool COMMAND --help` for a command's usage.\n"
                 "%s",
                 cli::EXIT_CODES_HELP);
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "xmtool: %s\nTry 'xmtool --help' for more information.\n",
                 message.c_str());
    return EXIT_USAGE;
}

int run(int argc, char** argv) {
    if (argc < 2) return usage_error("no command given");
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        print_overview(stdout);
        return 0;
    }
    if (first == "--version" || first == "-V") {
        cli::print_version("xmtool");
        return 0;
    }
    if (first == "help") {
        if (argc < 3) {
            print_overview(stdout);
            return 0;
        }
        const Command* c = find(argv[2]);
        if (!c) return usage_error(std::string("unknown command '") + argv[2] + "'");
        // `help CMD` is run as `CMD --help`, so each usage text lives with its command. The flag
        // is an array because argv holds pointers to writable characters.
        char help_flag[] = "--help";
        char* help_argv[] = {argv[2], help_flag, nullptr};
        return c->run(2, help_argv);
    }
    const Command* c = find(argv[1]);
    // An unknown first argument is an error either way; the dash just decides whether the message
    // calls it an option or a command.
    if (!c)
        return usage_error(first[0] == '-' ? "unknown option " + first
                                           : "unknown command '" + first + "'");
    // Shifted by one, so that the subcommand finds its own name in argv[0].
    return c->run(argc - 1, argv + 1);
}

} // namespace
} // namespace vex::xmtool

int main(int argc, char** argv) {
    const int code = vex::xmtool::run(argc, argv);
    // Output that could not be written turns a success into a failure, but a code that already
    // reports an error is kept.
    if (!vex::cli::finish_stdout("xmtool")) return code == 0 ? vex::cli::EXIT_FAILED : code;
    return code;
}
