// Offline rendering of each corpus song (song_*.xm) to its end, single thread: times real time.
#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double FRAMES_PER_SECOND = 48000;
// Ten minutes holds for blocks of 1024 frames: 28125 * 1024 = 28,800,000 frames at 48000. If
// MUSIC_RENDER_BLOCK_FRAMES changes, this count has to change with it.
constexpr uint64_t MAX_BLOCKS = 28125; // 10 minutes

std::vector<uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Renders the whole song once per iteration, with the load inside the timing. MUSIC_NO_LOOP makes
// music_render_block return 0 at the end, which stops the loop; MAX_BLOCKS stops a song that never
// gets there.
void BM_RenderSong(benchmark::State& state, const std::vector<uint8_t>& song) {
    int16_t block[MUSIC_RENDER_BLOCK_BYTES / 2];
    uint64_t blocks = 0;
    for (auto _ : state) {
        if (!music_render_open(song.data(), static_cast<uint32_t>(song.size()),
                               SOURCE_MEMORY | MUSIC_NO_LOOP, 25)) {
            state.SkipWithError("the song does not load");
            return;
        }
        uint64_t n = 0;
        while (n < MAX_BLOCKS && music_render_block(block, nullptr)) ++n;
        music_render_close();
        benchmark::DoNotOptimize(block);
        blocks += n;
    }
    // Covers all iterations: three passes over a two-minute song give 360 s. The rate counter
    // divides that by the whole run's time, while song_s divides it by the iterations and shows
    // 120.
    const double seconds = double(blocks) * MUSIC_RENDER_BLOCK_FRAMES / FRAMES_PER_SECOND;
    // Seconds of sound per second of wall time: the speed in times real time.
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["song_s"] = seconds / double(state.iterations());
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path corpus = VEX_CORPUS_DIR;
    std::vector<fs::path> songs;
    if (fs::is_directory(corpus)) {
        for (const auto& entry : fs::directory_iterator(corpus)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("song_", 0) == 0 && entry.path().extension() == ".xm")
                songs.push_back(entry.path());
        }
    }
    // Only a notice: the program goes on with nothing registered.
    if (songs.empty()) std::fprintf(stderr, "bench_render: no song_*.xm in %s\n", corpus.c_str());
    std::sort(songs.begin(), songs.end());
    static std::vector<std::vector<uint8_t>> data; // alive for the registered benchmarks
    // Room for every song up front, so no push_back moves the vectors already handed to
    // RegisterBenchmark.
    data.reserve(songs.size());
    for (const fs::path& p : songs) {
        data.push_back(read_all(p));
        benchmark::RegisterBenchmark(("BM_RenderSong/" + p.stem().string()).c_str(), BM_RenderSong,
                                     data.back())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
