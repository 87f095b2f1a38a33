// xmtool info: loads a module as the player does and describes it.
#include "tools/xmtool/commands.h"
#include "tools/xmtool/song_dump.h"
#include "tools/xmtool/song_names.h"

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
                                      "song:\n"
                                      "the length of one pass (as xmtool render and play give it, "
                                      "at most an hour)\n"
                                      "and how it ends, the tracker, every instrument and sample "
                                      "with its name.\n"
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

// A pass that has not ended after an hour is reported as having no end.
constexpr uint64_t PASS_LIMIT_FRAMES = uint64_t{48000} * 3600;

// The pass and the names; false when the song does not load for the scan. Through the file
// source the names are read from the file once it is known to be a regular file of a size the
// player could load.
bool song_facts(const std::string& path, std::vector<uint8_t>& bytes, bool from_file,
                SongFacts& facts) {
    if (from_file) {
        if (!music_scan(path.c_str(), 0, SOURCE_FILE, PASS_LIMIT_FRAMES, &facts.pass)) return false;
        std::string ignored;
        std::vector<uint8_t> file;
        if (read_file(path, file, ignored)) facts.names = song_names(file);
        return true;
    }
    if (bytes.empty()) return false;
    facts.names = song_names(bytes);
    return music_scan(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY,
                      PASS_LIMIT_FRAMES, &facts.pass);
}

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
    // The pass and the names first: the scan uses the player's one song, as the view does.
    SongFacts facts{};
    const bool scanned = song_facts(path, bytes, from_file, facts);
    static const uint8_t nothing = 0; // the player takes a null source as "nothing to play"
    const bool loaded = from_file
                            ? music_view_open(path.c_str(), 0, SOURCE_FILE)
                            : music_view_open(bytes.empty() ? &nothing : bytes.data(),
                                              static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY);
    if (loaded) {
        const SongFacts* known = scanned ? &facts : nullptr;
        std::fputs(json ? song_json(known).c_str() : "", stdout);
        if (!json) song_print_summary(stdout, known);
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
