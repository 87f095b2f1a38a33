// Loading the largest corpus modules through the memory source and the file source. Counters:
// bytes of the module per second, and the file source's system reads per load.
#include "player/song/source.h"

#include <vexomarin/music.h>
#include <vexomarin/player.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t LARGEST = 3;

// The error_code overload makes a directory that cannot be opened yield an empty list instead of
// an exception, so no benchmarks are registered then.
std::vector<fs::path> largest_corpus_files() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(VEX_CORPUS_DIR, ec))
        if (e.is_regular_file() && e.path().extension() == ".xm") files.push_back(e.path());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return fs::file_size(a) > fs::file_size(b);
    });
    // Guarded because resize also grows: with two files, resize(3) would append an empty path.
    if (files.size() > LARGEST) files.resize(LARGEST);
    return files;
}

// The file is read before the timed loop, so an iteration covers parsing from memory and freeing
// the song, without file access.
void load_memory(benchmark::State& state, fs::path path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    for (auto _ : state) {
        VexSong* song = nullptr;
        if (vex_song_load(bytes.data(), bytes.size(), &song) != VEX_OK)
            state.SkipWithError("does not load");
        vex_song_free(song);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Here the path is handed over in each iteration, so opening and reading the file are part of the
// time; the difference from load_memory is the cost of the file source.
void load_file(benchmark::State& state, fs::path path) {
    const std::string name = path.string();
    for (auto _ : state) {
        VexSong* song = nullptr;
        if (vex_song_load_file(name.c_str(), &song) != VEX_OK) state.SkipWithError("does not load");
        vex_song_free(song);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
}

// The names depend on the corpus, so the BENCHMARK macro cannot list them. Initialising this
// constant registers them before main runs; the bool exists just to have an initialiser.
const bool registered = [] {
    for (const fs::path& p : largest_corpus_files()) {
        const std::string name = p.filename().string();
        benchmark::RegisterBenchmark(("load_memory/" + name).c_str(), load_memory, p)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("load_file/" + name).c_str(), load_file, p)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
