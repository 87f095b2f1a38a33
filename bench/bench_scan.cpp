// music_scan over every corpus module that loads: the length of one pass with the sequencer
// alone, the load included. Counter: the pass's length in seconds of music per scan.
#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One hour of sound, 172,800,000 frames, as the bound given to music_scan.
constexpr uint64_t LIMIT = uint64_t{48000} * 3600;

// Any result other than 1 counts as a failed scan.
bool scan(const std::vector<uint8_t>& bytes, MusicPass& pass) {
    return music_scan(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY, LIMIT,
                      &pass) == 1;
}

void scan_song(benchmark::State& state, std::vector<uint8_t> bytes) {
    MusicPass pass{};
    for (auto _ : state) {
        if (!scan(bytes, pass)) state.SkipWithError("does not load");
        benchmark::DoNotOptimize(pass);
    }
    // A plain value, not a rate: 5,760,000 frames show as 120 however many iterations ran.
    state.counters["music_s"] = static_cast<double>(pass.frames) / 48000;
}

int register_corpus() {
    std::vector<fs::path> files;
    // With an error code, a missing corpus directory gives an empty loop instead of an exception,
    // which during static initialisation would end the program.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(VEX_CORPUS_DIR, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        MusicPass pass{};
        // Each file is scanned once here, untimed, to leave out those that do not load.
        if (!scan(bytes, pass)) continue;
        benchmark::RegisterBenchmark(("scan/" + path.filename().string()).c_str(), scan_song,
                                     std::move(bytes))
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}

// Initialised before main runs, so the benchmarks are registered by the time BENCHMARK_MAIN looks
// for them. The value itself carries nothing.
const int registered = register_corpus();

} // namespace

BENCHMARK_MAIN();
