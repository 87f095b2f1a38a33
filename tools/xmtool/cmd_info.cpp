// xmtool info: loads a module as the player does and describes it.
#include "tools/xmtool/commands.h"
#include "tools/xmtool/song_dump.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>
#include <vexomarin/song_view.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace vex::xmtool {

namespace {

const std::string USAGE = std::string("usage: xmtool info [--json] [--source memory|file] FILE\n"
                                      "\n"
                                      "Loads FILE as the player does and prints a summary of the "
                                      "song.\n"
                                      "\n"
                                      "  -j, --json       one JSON object instead of the summary\n"
                                      "  --source MODE    memory (default): read the file, then "
                                      "load it from memory;\n"
                                      "                   file: load it through the player's file "
                                      "source (regular files)\n"
                                      "  -h, --help       this text;  -V, --version  the version\n"
                                      "\n"
                                      "A file that does not load gives its reason on standard "
                                      "error (with --json also\n"
                                      "{\"ok\": false, \"error\": REASON} on standard output).\n") +
                          cli::EXIT_CODES_HELP;

constexpr int KEY_SOURCE = 256;

} // namespace

int cmd_info(int argc, char** argv) {
    cli::CommandLine cl("xmtool info", USAGE.c_str(),
                        {{"json", 'j', false}, {"source", KEY_SOURCE, true}});
    if (const auto code = cl.parse(argc, argv)) return *code;
    bool json = false;
    bool from_file = false;
    for (const cli::Given& g : cl.given()) {
        if (g.key == 'j') {
            json = true;
        } else if (std::strcmp(g.value, "file") == 0 || std::strcmp(g.value, "memory") == 0) {
            from_file = std::strcmp(g.value, "file") == 0;
        } else {
            return cl.usage_error(std::string("--source wants memory or file, not '") + g.value +
                                  "'");
        }
    }
    if (cl.operands().size() != 1)
        return cl.usage_error(cl.operands().empty() ? "no FILE given" : "one FILE only");
    const std::string path = cl.operands()[0];

    // The player's file source opens the file by name and reads it where it likes: a regular
    // file only, which is not read here first.
    std::vector<uint8_t> bytes;
    std::string error;
    bool regular = false;
    if (!(from_file ? check_song_file(path, regular, error) : read_file(path, bytes, error))) {
        std::fprintf(stderr, "xmtool info: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    if (from_file && !regular) {
        std::fprintf(stderr,
                     "xmtool info: %s: not a regular file; --source file reads files only\n",
                     path.c_str());
        return EXIT_FAILED;
    }
    static const uint8_t nothing = 0; // the player takes a null source as "nothing to play"
    const bool loaded = from_file
                            ? music_view_open(path.c_str(), 0, SOURCE_FILE)
                            : music_view_open(bytes.empty() ? &nothing : bytes.data(),
                                              static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY);
    if (loaded) {
        std::fputs(json ? song_json().c_str() : "", stdout);
        if (!json) song_print_summary(stdout);
    } else {
        const char* reason = music_last_error();
        if (json) std::fputs(song_json_failure(reason).c_str(), stdout);
        std::fprintf(stderr, "xmtool info: %s: does not load as an XM module: %s\n", path.c_str(),
                     reason);
    }
    music_view_close();
    return loaded ? 0 : EXIT_FAILED;
}

} // namespace vex::xmtool
