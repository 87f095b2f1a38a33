// xmtool info: loads a module as the player does and describes it.
#include "tools/common/file_system.h"
#include "tools/xmtool/commands.h"
#include "tools/xmtool/song_dump.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>
#include <vexomarin/player.h>
#include <vexomarin/song_view.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace vex::xmtool {

namespace {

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

constexpr int KEY_SOURCE = 256;

// A pass that has not ended after an hour is reported as having no end.
constexpr uint64_t PASS_LIMIT_FRAMES = uint64_t{48000} * 3600;
constexpr size_t VERSION_OFFSET = 58; // of the header's format version word

// The format version word of the header, which the loader keeps no copy of; 0 where the file
// does not reach it. From the bytes read, or for the file source from the file's start.
uint32_t version_word(const std::string& path, const std::vector<uint8_t>& bytes, bool from_file) {
    uint8_t head[VERSION_OFFSET + 2];
    size_t got = 0;
    if (!from_file) {
        got = std::min(bytes.size(), sizeof head);
        std::copy_n(bytes.begin(), got, head);
    } else if (FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    std::fill(head + got, std::end(head), uint8_t{0}); // as the loader reads what is missing
    return head[VERSION_OFFSET] | uint32_t{head[VERSION_OFFSET + 1]} << 8;
}

// The song as a handle (its names, tracker and the length of a pass) and the scan of a pass (its
// rows and how it ends), from the same source as the view; false when either fails.
bool song_facts(const std::string& path, const std::vector<uint8_t>& bytes, bool from_file,
                SongHandle& song, SongFacts& facts) {
    VexSong* loaded = nullptr;
    const bool ok =
        (from_file ? vex_song_load_file(path.c_str(), &loaded)
                   : vex_song_load(bytes.data(), bytes.size(), &loaded)) == VEX_OK &&
        (from_file ? music_scan(path.c_str(), 0, SOURCE_FILE, PASS_LIMIT_FRAMES, &facts.pass)
                   : music_scan(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY,
                                PASS_LIMIT_FRAMES, &facts.pass));
    song.reset(loaded);
    if (!ok) return false;
    VexSongInfo info;
    vex_song_info(loaded, &info);
    // The length render plays; 0 is a pass without an end within the hour, which the scan
    // counted as far as it went.
    if (info.pass_frames != 0) facts.pass.frames = info.pass_frames;
    facts.song = loaded;
    facts.version = version_word(path, bytes, from_file);
    return true;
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
    if (from_file && path == "-")
        return cl.usage_error("--source file loads a file by its name, not standard input");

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
    // JSON is for programs, which get the bytes Linux writes; the summary is for a person.
    if (json) cli::set_binary_mode(stdout);
    SongHandle song;
    SongFacts facts{};
    if (loaded) {
        const SongFacts* known = song_facts(path, bytes, from_file, song, facts) ? &facts : nullptr;
        std::fputs(json ? song_json(known).c_str() : "", stdout);
        if (!json) song_print_summary(stdout, known);
    } else {
        const char* reason = music_last_error();
        if (json) std::fputs(song_json_failure(reason).c_str(), stdout);
        std::fprintf(stderr, "xmtool info: %s: does not load as an XM module: %s\n",
                     input_name(path).c_str(), reason);
    }
    music_view_close();
    return loaded ? 0 : EXIT_FAILED;
}

} // namespace vex::xmtool
