// xmtool info: loads a module as the player does and describes it.
#include "tools/common/file_system.h"
#include "tools/xmtool/commands.h"
#include "tools/xmtool/song_dump.h"

#include <vexomarin/player.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace vex::xmtool {

namespace {

// A unique_ptr skips its deleter for a null pointer, so a handle made after a load that gave no
// song frees nothing.
struct SongFree {
    void operator()(VexSong* song) const { vex_song_free(song); }
};
using SongHandle = std::unique_ptr<VexSong, SongFree>;

const std::string USAGE = std::string("usage: xmtool info [--json] [--source memory|file] FILE\n"
                                      "\n"
                                      "Loads FILE (- for standard input) as the player does and "
                                      "prints a summary\n"
                                      "of the song: the length of one pass (as xmtool render and "
                                      "play give it, at\n"
                                      "most an hour) and how it ends, the tracker, every "
                                      "instrument and sample with\n"
                                      "its name.\n"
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

// Lies above the value of every single-byte character, so it cannot equal the key of an option
// known by a letter, such as 'j'.
constexpr int KEY_SOURCE = 256;

} // namespace

// Settles the options first, then the input, then loads it, and prints on standard output only
// once the load has a result. Each stage returns on its own failure, so the later ones may rely on
// what the earlier ones checked.
int cmd_info(int argc, char** argv) {
    cli::CommandLine cl("xmtool info", USAGE.c_str(),
                        {{"json", 'j', false}, {"source", KEY_SOURCE, true}});
    // The test is whether there is a code, not what it is: a code of 0 ends the command here too.
    if (const auto code = cl.parse(argc, argv)) return *code;
    bool json = false;
    bool from_file = false;
    for (const cli::Given& g : cl.given()) {
        if (g.key == 'j') {
            // With two options in the table, whatever is not 'j' below is --source, the one
            // declared with a value, so g.value can be compared.
            json = true;
        } else if (std::strcmp(g.value, "file") == 0 || std::strcmp(g.value, "memory") == 0) {
            // The last one given wins: "--source file --source memory" leaves from_file false.
            from_file = std::strcmp(g.value, "file") == 0;
        } else {
            return cl.usage_error(std::string("--source wants memory or file, not '") + g.value +
                                  "'");
        }
    }
    if (cl.operands().size() != 1)
        return cl.usage_error(cl.operands().empty() ? "no FILE given" : "one FILE only");
    const std::string path = cl.operands()[0];
    if (from_file && path == "-")
        return cl.usage_error("--source file loads a file by its name, not standard input");

    // The player's file source opens the file by name and reads it where it likes: a regular
    // file only, which is not read here first.
    std::vector<uint8_t> bytes;
    std::string error;
    bool regular = false;
    // Only one of the two runs: a check leaves bytes empty, and a read leaves regular false, which
    // is why the next test asks for from_file as well.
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
    // An empty input has no bytes to point at, and its vector may give null; this byte stands in
    // as the address while the size passed stays 0.
    static const uint8_t nothing = 0; // the player takes a null source as "nothing to play"
    VexSong* loaded = nullptr;
    VexLoadReport report;
    const int result = from_file ? vex_song_load_file_reported(path.c_str(), &loaded, &report)
                                 : vex_song_load_reported(bytes.empty() ? &nothing : bytes.data(),
                                                          bytes.size(), &loaded, &report);
    // Takes the song over before the result is looked at, so every return below frees it. Being
    // declared after bytes, it is also destroyed before them.
    const SongHandle song(loaded);
    // JSON is for programs, which get the bytes Linux writes; the summary is for a person.
    if (json) cli::set_binary_mode(stdout);
    if (result == VEX_OK) {
        VexSongInfo info;
        vex_song_info(loaded, &info);
        // Holds the bare pointer, which stays good because song outlives this block.
        const SongFacts facts{loaded, info.version};
        if (json)
            std::fputs(song_json(facts).c_str(), stdout);
        else
            song_print_summary(stdout, facts);
        return 0;
    }
    if (json) std::fputs(song_json_failure(report.reason).c_str(), stdout);
    // Printed with or without --json, so standard output carries nothing but the JSON object.
    std::fprintf(stderr, "xmtool info: %s: does not load as an XM module: %s\n",
                 input_name(path).c_str(), report.reason);
    return EXIT_FAILED;
}

} // namespace vex::xmtool
