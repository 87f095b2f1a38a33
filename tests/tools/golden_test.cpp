// Renders compared, chunk by chunk, with the digests in tests/golden/renders.txt, which were made
// from the plain per-frame mixer and renderer: faster code must keep every output byte and every
// block statistic. The repository's songs always run; the corpus's where ../shared/corpus is.
// A render that differs is left as <build>/test-output/golden/NAME.wav; the message says where.
//
// A deliberate change of the output regenerates the file (--own: the repository's songs only, for
// want of the corpus; --only NAME: one digest):
//   build/bin/golden_update [--own | --only NAME] tests/golden/renders.txt
#include "player/engine/mixer_span.h"
#include "tests/support/corpus.h"
#include "tests/support/test_output.h"
#include "tests/tools/golden_renders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace vex::golden {
namespace {

namespace fs = std::filesystem;

const char* const REGENERATE = "(after a deliberate change: golden_update " VEX_GOLDEN_FILE ")";
// For one song's digest.
std::string regenerate(const std::string& name) {
    return "(after a deliberate change: golden_update --only " + name + " " VEX_GOLDEN_FILE ")";
}
constexpr uint32_t RENDER_FRAMES_PER_SECOND = 48000; // what the offline interface renders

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

// What differs, naming the first chunk, so a failure says where in the song it starts.
std::optional<std::string> difference(const RenderDigest& expected, const RenderDigest& actual) {
    const size_t n = std::min(expected.chunks.size(), actual.chunks.size());
    for (size_t i = 0; i < n; ++i) {
        const ChunkDigest &e = expected.chunks[i], &a = actual.chunks[i];
        if (e == a) continue;
        const char* what = e.pcm != a.pcm ? "PCM" : e.mix != a.mix ? "mix words" : "statistics";
        return std::string(what) + " differ from block " + std::to_string(i * GOLDEN_CHUNK_BLOCKS) +
               " (chunk " + std::to_string(i) + " of " + std::to_string(n) + ")";
    }
    if (actual.blocks != expected.blocks)
        return "block count " + std::to_string(actual.blocks) + ", expected " +
               std::to_string(expected.blocks);
    return std::nullopt;
}

// A render that differs is written out as a WAV file, so it can be listened to.
void expect_same(const RenderDigest& expected, const std::vector<uint8_t>& song,
                 const std::string& file_suffix = "") {
    const std::optional<RenderDigest> actual = render_digest(expected.name, song);
    if (!actual) {
        ADD_FAILURE() << expected.name << " no longer loads";
        return;
    }
    const std::optional<std::string> differs = difference(expected, *actual);
    if (!differs) return;
    std::vector<int16_t> pcm;
    render_digest(expected.name, song, &pcm);
    const fs::path wav = test::test_output_path("golden", expected.name + file_suffix + ".wav");
    const bool kept = test::write_wav(wav, pcm, RENDER_FRAMES_PER_SECOND);
    ADD_FAILURE() << expected.name << ": " << *differs << " " << regenerate(expected.name) << "; "
                  << (kept ? "rendered now: " : "cannot write ") << wav.string();
}

void check_fixtures(const std::string& file_suffix) {
    const std::map<std::string, RenderDigest> golden = load_golden();
    ASSERT_FALSE(golden.empty()) << "no digests in " << VEX_GOLDEN_FILE << " " << REGENERATE;
    for (const NamedSong& song : fixture_songs()) {
        const auto it = golden.find(song.name);
        if (it == golden.end()) {
            ADD_FAILURE() << song.name << ": no golden digest " << regenerate(song.name);
            continue;
        }
        expect_same(it->second, song.bytes, file_suffix);
    }
}

// Every mixing kernel the machine has: a 32-bit build or an older CPU runs the narrower ones.
TEST(GoldenRenders, FixturesRenderAsBeforeWithEveryKernel) {
    const MixKernel best = mix_span_kernel();
    for (MixKernel k : {MixKernel::scalar, MixKernel::sse2, MixKernel::avx2, MixKernel::avx512}) {
        if (k > best) break;
        const std::string kernel = "kernel " + std::to_string(static_cast<int>(k));
        SCOPED_TRACE(kernel);
        mix_span_limit_kernel(k);
        check_fixtures("." + kernel);
    }
    mix_span_limit_kernel(best);
}

bool names_a_corpus_file(const std::string& name) {
    const std::string ext = fs::path(name).extension().string();
    return ext == ".xm" || ext == ".oxm";
}

// The corpus's songs against their digests; and, corpus or not, no digest is left of a song that
// is not here.
TEST(GoldenRenders, CorpusRendersAsBeforeAndEveryDigestHasItsSong) {
    const fs::path corpus = VEX_CORPUS_DIR;
    std::map<std::string, RenderDigest> golden = load_golden();
    for (const NamedSong& song : fixture_songs()) golden.erase(song.name);
    const bool corpus_here = test::corpus_present(corpus);
    for (const fs::path& path : corpus_here ? corpus_files(corpus) : std::vector<fs::path>{}) {
        const std::string name = path.filename().string();
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const auto it = golden.find(name);
        if (it == golden.end()) {
            EXPECT_FALSE(render_digest(name, bytes))
                << name << " loads but has no golden digest " << regenerate(name);
            continue;
        }
        expect_same(it->second, bytes);
        golden.erase(it);
    }
    for (const auto& [name, d] : golden) {
        if (!corpus_here && names_a_corpus_file(name)) continue; // its song is not here to ask
        ADD_FAILURE() << name << " has a digest but is neither a repository song nor in " << corpus
                      << " " << REGENERATE;
    }
}

} // namespace
} // namespace vex::golden
