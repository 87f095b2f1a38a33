// golden_update FILE: renders the builder fixtures and every corpus module that loads and writes
// their digests to FILE (tests/golden/renders.txt), for golden_test. Run it only when a change of
// the rendered output is intended.
#include "tests/tools/golden_renders.h"

#include <cstdio>
#include <fstream>
#include <iterator>

using namespace vex::golden;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: golden_update FILE\n");
        return 2;
    }
    std::vector<RenderDigest> digests;
    for (const NamedSong& song : fixture_songs()) {
        std::optional<RenderDigest> d = render_digest(song.name, song.bytes);
        if (!d) {
            std::fprintf(stderr, "golden_update: fixture %s does not load\n", song.name.c_str());
            return 1;
        }
        digests.push_back(*d);
    }
    const std::vector<std::filesystem::path> corpus = corpus_files(VEX_CORPUS_DIR);
    if (corpus.empty()) std::fprintf(stderr, "golden_update: no corpus at %s\n", VEX_CORPUS_DIR);
    for (const std::filesystem::path& path : corpus) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (std::optional<RenderDigest> d = render_digest(path.filename().string(), bytes))
            digests.push_back(*d);
    }
    std::ofstream out(argv[1]);
    out << "# name blocks then per " << GOLDEN_CHUNK_BLOCKS
        << " blocks pcm:mix:stats FNV-1a, at most " << GOLDEN_MAX_BLOCKS
        << " blocks, no loop. Written by golden_update.\n";
    for (const RenderDigest& d : digests) out << format_line(d) << '\n';
    out.close();
    if (!out) {
        std::fprintf(stderr, "golden_update: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("golden_update: %zu renders written to %s\n", digests.size(), argv[1]);
    return 0;
}
