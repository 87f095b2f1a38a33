// golden_update [--own | --only NAME] FILE: writes the digests of tests/golden/renders.txt for
// golden_test. Run it only when a change of the rendered output is intended.
//
//   (no option)  every digest: the repository's songs and every corpus module that loads. It
//                refuses to run without the corpus, whose digests it would otherwise drop.
//   --own        the repository's songs only (tests/songs, the intro's); the corpus's lines of
//                FILE are kept as they are.
//   --only NAME  one digest, by its name in FILE ("fixture:pitch", "intro_song", a corpus file
//                name); every other line is kept.
#include "tests/tools/golden_renders.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

using namespace vex::golden;
namespace fs = std::filesystem;

namespace {

bool names_a_corpus_file(const std::string& name) {
    const std::string ext = fs::path(name).extension().string();
    return ext == ".xm" || ext == ".oxm";
}

// The digest lines of FILE by name; none when it does not exist yet.
std::map<std::string, std::string> read_lines(const char* file) {
    std::map<std::string, std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        lines[line.substr(0, line.find(' '))] = line;
    }
    return lines;
}

// The corpus module's line, or nothing when it does not load.
std::optional<std::string> corpus_line(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::optional<RenderDigest> d = render_digest(path.filename().string(), bytes);
    if (!d) return std::nullopt;
    return format_line(*d);
}

int usage() {
    std::fprintf(stderr, "usage: golden_update [--own | --only NAME] FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool own = false;
    const char* only = nullptr;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--own") == 0) {
        own = true;
        ++arg;
    } else if (arg + 1 < argc && std::strcmp(argv[arg], "--only") == 0) {
        only = argv[arg + 1];
        arg += 2;
    }
    if (arg + 1 != argc || argv[arg][0] == '-') return usage();
    const char* file = argv[arg];

    const fs::path corpus_dir = VEX_CORPUS_DIR;
    const std::vector<fs::path> corpus = corpus_files(corpus_dir);
    std::map<std::string, std::string> lines = read_lines(file);
    if (!own && !only && corpus.empty()) {
        size_t kept = 0;
        for (const auto& [name, line] : lines) kept += names_a_corpus_file(name);
        std::fprintf(stderr,
                     "golden_update: no corpus at %s: rewriting %s would drop its %zu corpus "
                     "digests. --own updates the repository's songs only, --only NAME one "
                     "digest.\n",
                     VEX_CORPUS_DIR, file, kept);
        return 1;
    }

    const std::vector<NamedSong> own_songs = fixture_songs();
    bool found = !only;
    for (const NamedSong& song : own_songs) {
        if (only && song.name != only) continue;
        found = true;
        const std::optional<RenderDigest> d = render_digest(song.name, song.bytes);
        if (!d) {
            std::fprintf(stderr, "golden_update: %s does not load\n", song.name.c_str());
            return 1;
        }
        lines[song.name] = format_line(*d);
    }
    if (only && !found && names_a_corpus_file(only)) {
        for (const fs::path& path : corpus) {
            if (path.filename() != only) continue;
            found = true;
            if (std::optional<std::string> line = corpus_line(path)) {
                lines[only] = *line;
            } else {
                lines.erase(only);
                std::printf("golden_update: %s does not load: no digest\n", only);
            }
        }
    }
    if (!found) {
        std::fprintf(stderr,
                     "golden_update: no song named %s among the repository's (fixture:NAME, "
                     "intro_song) or at %s%s\n",
                     only, VEX_CORPUS_DIR, corpus.empty() ? ", where there is no corpus" : "");
        return 1;
    }
    if (!own && !only) {
        // Every corpus module that loads, and no line of one that is gone or no longer loads.
        std::erase_if(lines, [](const auto& l) { return names_a_corpus_file(l.first); });
        for (const fs::path& path : corpus)
            if (std::optional<std::string> line = corpus_line(path))
                lines[path.filename().string()] = *line;
    }

    // The repository's songs in their own order, then the corpus's by name. A repository name
    // that is no song any more goes.
    std::ofstream out(file);
    out << "# name blocks then per " << GOLDEN_CHUNK_BLOCKS
        << " blocks pcm:mix:stats FNV-1a, at most " << GOLDEN_MAX_BLOCKS
        << " blocks, no loop. Written by golden_update.\n";
    size_t written = 0;
    for (const NamedSong& song : own_songs) {
        const auto it = lines.find(song.name);
        if (it == lines.end()) continue;
        out << it->second << '\n';
        ++written;
        lines.erase(it);
    }
    for (const auto& [name, line] : lines) {
        if (!names_a_corpus_file(name)) {
            std::printf("golden_update: %s is no song here any more: its digest goes\n",
                        name.c_str());
            continue;
        }
        out << line << '\n';
        ++written;
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "golden_update: cannot write %s\n", file);
        return 1;
    }
    if (only)
        std::printf("golden_update: %s's digest written to %s\n", only, file);
    else
        std::printf("golden_update: %zu digests in %s, %s\n", written, file,
                    own ? "the repository's songs' rewritten" : "every one rewritten");
    return 0;
}
