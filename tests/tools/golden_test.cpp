// Renders compared, chunk by chunk, with the digests in tests/golden/renders.txt, which were made
// from the plain per-frame mixer and renderer: faster code must keep every output byte and every
// block statistic. The builder fixtures always run; the corpus part skips without ../shared/corpus.
//
// A deliberate change of the output regenerates the file:
//   build/bin/golden_update tests/golden/renders.txt
#include "player/engine/mixer_span.h"
#include "tests/tools/golden_renders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace vex::golden {
namespace {

namespace fs = std::filesystem;

const char* const REGENERATE = "(after a deliberate change: golden_update " VEX_GOLDEN_FILE ")";

std::map<std::string, RenderDigest> load_golden() {
    std::map<std::string, RenderDigest> golden;
    std::ifstream in(VEX_GOLDEN_FILE);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::optional<RenderDigest> d = parse_line(line);
        if (d)
            golden[d->name] = *d;
        else
            ADD_FAILURE() << "unreadable line in " << VEX_GOLDEN_FILE << ": " << line;
    }
    return golden;
}

// Names the first chunk that differs, so a failure says where in the song it starts.
void expect_same(const RenderDigest& expected, const RenderDigest& actual) {
    EXPECT_EQ(actual.blocks, expected.blocks) << actual.name << ": block count " << REGENERATE;
    const size_t n = std::min(expected.chunks.size(), actual.chunks.size());
    for (size_t i = 0; i < n; ++i) {
        const ChunkDigest &e = expected.chunks[i], &a = actual.chunks[i];
        if (e == a) continue;
        const char* what = e.pcm != a.pcm ? "PCM" : e.mix != a.mix ? "mix words" : "statistics";
        ADD_FAILURE() << actual.name << ": " << what << " differ from block "
                      << i * GOLDEN_CHUNK_BLOCKS << " (chunk " << i << " of " << n << ") "
                      << REGENERATE;
        return;
    }
}

void check_fixtures() {
    const std::map<std::string, RenderDigest> golden = load_golden();
    ASSERT_FALSE(golden.empty()) << "no digests in " << VEX_GOLDEN_FILE << " " << REGENERATE;
    for (const NamedSong& song : fixture_songs()) {
        const auto it = golden.find(song.name);
        if (it == golden.end()) {
            ADD_FAILURE() << song.name << ": no golden digest " << REGENERATE;
            continue;
        }
        std::optional<RenderDigest> d = render_digest(song.name, song.bytes);
        ASSERT_TRUE(d) << song.name << " does not load";
        expect_same(it->second, *d);
    }
}

// Every mixing kernel the machine has: a 32-bit build or an older CPU runs the narrower ones.
TEST(GoldenRenders, FixturesRenderAsBeforeWithEveryKernel) {
    const MixKernel best = mix_span_kernel();
    for (MixKernel k : {MixKernel::scalar, MixKernel::sse2, MixKernel::avx2}) {
        if (k > best) break;
        SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(k)));
        mix_span_limit_kernel(k);
        check_fixtures();
    }
    mix_span_limit_kernel(best);
}

TEST(GoldenRenders, CorpusRendersAsBefore) {
    const fs::path corpus = VEX_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::map<std::string, RenderDigest> golden = load_golden();
    std::set<std::string> fixtures;
    for (const NamedSong& song : fixture_songs()) fixtures.insert(song.name);
    for (const fs::path& path : corpus_files(corpus)) {
        const std::string name = path.filename().string();
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        std::optional<RenderDigest> d = render_digest(name, bytes);
        const auto it = golden.find(name);
        if (it == golden.end()) {
            EXPECT_FALSE(d) << name << " loads but has no golden digest " << REGENERATE;
            continue;
        }
        if (!d) {
            ADD_FAILURE() << name << " no longer loads";
        } else {
            expect_same(it->second, *d);
        }
        golden.erase(it);
    }
    for (const auto& [name, d] : golden)
        EXPECT_TRUE(fixtures.count(name)) << name << " has a digest but is not in " << corpus;
}

} // namespace
} // namespace vex::golden
