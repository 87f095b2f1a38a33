// xmtool info: loads a module as the player does and describes it.
#include "tools/xmtool/commands.h"
#include "tools/xmtool/song_dump.h"
#include "tools/xmtool/song_names.h"

#include <vexomarin/music.h>
#include <vexomarin/song_view.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace vex::xmtool {

namespace {

// A pass that has not ended after an hour is reported as having no end.
constexpr uint64_t PASS_LIMIT_FRAMES = uint64_t{48000} * 3600;

constexpr const char* USAGE = "usage: xmtool info [--json] [--source memory|file] FILE\n"
                              "  Loads FILE as the player does and prints a summary of the song:\n"
                              "  the length of one pass (as xmtool render and play give it, at\n"
                              "  most an hour) and how it ends, the tracker, every instrument\n"
                              "  and sample with its name.\n"
                              "  --json           one JSON object instead of the summary\n"
                              "  --source MODE    memory (default): read the file, then load it\n"
                              "                   from memory; file: load through the file source\n"
                              "exit codes: 0 loaded, 1 the song does not load, 2 bad arguments "
                              "or FILE cannot be read\n";

// The pass and the names; false when the song does not load for the scan either.
bool song_facts(const char* path, const std::vector<uint8_t>& bytes, bool from_file,
                SongFacts& facts) {
    facts.names = song_names(bytes);
    return from_file ? music_scan(path, 0, SOURCE_FILE, PASS_LIMIT_FRAMES, &facts.pass)
                     : music_scan(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY,
                                  PASS_LIMIT_FRAMES, &facts.pass);
}

} // namespace

int cmd_info(int argc, char** argv) {
    bool json = false;
    bool from_file = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (is_help(a)) {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (std::strcmp(a, "--json") == 0) {
            json = true;
        } else if (std::strcmp(a, "--source") == 0 && i + 1 < argc) {
            const char* mode = argv[++i];
            if (std::strcmp(mode, "file") == 0) {
                from_file = true;
            } else if (std::strcmp(mode, "memory") == 0) {
                from_file = false;
            } else {
                std::fprintf(stderr, "xmtool info: unknown source '%s'\n%s", mode, USAGE);
                return EXIT_USAGE;
            }
        } else if (a[0] == '-' && a[1] != 0) {
            std::fprintf(stderr, "xmtool info: unknown option '%s'\n%s", a, USAGE);
            return EXIT_USAGE;
        } else if (!path) {
            path = a;
        } else {
            std::fprintf(stderr, "xmtool info: one file only\n%s", USAGE);
            return EXIT_USAGE;
        }
    }
    if (!path) {
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    }

    // Both modes read the file first, so an unreadable file is reported the same way.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_file(path, bytes, error)) {
        std::fprintf(stderr, "xmtool info: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    if (bytes.size() > UINT32_MAX) {
        std::fprintf(stderr, "xmtool info: %s: too large for a module\n", path);
        return EXIT_USAGE;
    }
    SongFacts facts{};
    const bool scanned = !bytes.empty() && song_facts(path, bytes, from_file, facts);
    static const uint8_t nothing = 0; // the player takes a null source as "nothing to play"
    const bool loaded = from_file
                            ? music_view_open(path, 0, SOURCE_FILE)
                            : music_view_open(bytes.empty() ? &nothing : bytes.data(),
                                              static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY);
    if (json) {
        std::fputs(song_json(loaded, scanned ? &facts : nullptr).c_str(), stdout);
    } else if (loaded) {
        song_print_summary(stdout, scanned ? &facts : nullptr);
    } else {
        std::printf("%s: does not load as an XM module (title \"%s\")\n", path, music_view_title());
    }
    music_view_close();
    return loaded ? 0 : EXIT_FAILED;
}

} // namespace vex::xmtool
