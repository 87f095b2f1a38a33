// Rendering to memory in process, per output frame, beside two other module players linked as
// libraries (libxmp and libopenmpt, when they are installed; built only then): each real song of
// the corpus (song_*.xm), the intro's song and the composed benchmark songs, one pass at 48000
// frames per second, 16-bit stereo, linear interpolation, 4096 frames a call. Run with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true so that the players take
// turns, and read the medians. The players' own lengths of a pass differ a little: each is
// timed per frame it rendered.
#include "intro/assets/song/song.h"

#include <vexomarin/player.h>

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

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

// Counted in stereo frames, not samples: a call's buffer holds 2 * 4096 = 8192 int16 values, or
// 16384 bytes. All three players get the same call size, so their per-call overhead is spread over
// the same number of frames.
constexpr size_t CALL_FRAMES = 4096;
// Bounds a song that never reports its end. It is tested before a call, so a pass can go slightly
// past it: 28,800,000 / 4096 is 7031.25, so at most 7032 full calls run.
constexpr uint64_t MAX_FRAMES = uint64_t{48000} * 600; // 10 minutes

using Bytes = std::vector<uint8_t>;

// Takes the frames of all iterations together, because kIsRate divides by the time of the whole
// run and kInvert then turns frames per second into seconds per frame: 50,000,000 frames in 0.25 s
// print as 5n. Call it once, after the timing loop.
void per_frame(benchmark::State& state, uint64_t frames) {
    // Seconds per output frame (printed with an SI prefix: 4.8n is 4.8 ns).
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Loading, creating and freeing are inside the timed loop, as they are for the other two players,
// so a short song carries more of that cost per frame.
void BM_Vexomarin(benchmark::State& state, const Bytes* song) {
    std::vector<int16_t> out(2 * CALL_FRAMES);
    uint64_t frames = 0;
    for (auto _ : state) {
        VexSong* loaded = nullptr;
        VexPlayer* player = nullptr;
        if (vex_song_load(song->data(), song->size(), &loaded) != VEX_OK ||
            vex_player_create(loaded, 48000, VEX_PLAY_ONE_PASS, &player) != VEX_OK) {
            state.SkipWithError("the song does not load");
            return;
        }
        for (uint64_t n = 0; n < MAX_FRAMES;) {
            const size_t got = vex_player_render_s16(player, out.data(), CALL_FRAMES);
            n += got;
            frames += got;
            // In one-pass mode a short count marks the end; the frames of that last partial call
            // have already been added.
            if (got < CALL_FRAMES) break;
        }
        vex_player_free(player);
        vex_song_free(loaded);
        benchmark::DoNotOptimize(out.data());
    }
    per_frame(state, frames);
}

void BM_Libxmp(benchmark::State& state, const Bytes* song) {
    std::vector<int16_t> out(2 * CALL_FRAMES);
    uint64_t frames = 0;
    for (auto _ : state) {
        xmp_context c = xmp_create_context();
        // Zero is success here. The context exists before the load, so it has to be freed on the
        // failure path as well.
        if (xmp_load_module_from_memory(c, song->data(), static_cast<long>(song->size())) != 0) {
            xmp_free_context(c);
            state.SkipWithError("libxmp does not load the song");
            return;
        }
        xmp_start_player(c, 48000, 0);
        // Comes after xmp_start_player because libxmp accepts this setting only while a player is
        // running.
        xmp_set_player(c, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        for (uint64_t n = 0; n < MAX_FRAMES; n += CALL_FRAMES) {
            // The size is in bytes, hence out.size() * 2. The final 1 ends playback once the
            // module has looped once; without it a looping song would run up to MAX_FRAMES.
            if (xmp_play_buffer(c, out.data(), static_cast<int>(out.size() * 2), 1) != 0) break;
            frames += CALL_FRAMES;
        }
        xmp_end_player(c);
        xmp_release_module(c);
        xmp_free_context(c);
        benchmark::DoNotOptimize(out.data());
    }
    per_frame(state, frames);
}

void BM_Libopenmpt(benchmark::State& state, const Bytes* song) {
    std::vector<int16_t> out(2 * CALL_FRAMES);
    uint64_t frames = 0;
    for (auto _ : state) {
        openmpt_module* m =
            openmpt_module_create_from_memory2(song->data(), song->size(), nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!m) {
            state.SkipWithError("libopenmpt does not load the song");
            return;
        }
        // A filter length of 2 is linear interpolation in libopenmpt, matching the setting given
        // to libxmp.
        openmpt_module_set_render_param(m, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
        for (uint64_t n = 0; n < MAX_FRAMES;) {
            const size_t got =
                openmpt_module_read_interleaved_stereo(m, 48000, CALL_FRAMES, out.data());
            // Only 0 means the end here: a short read is counted and the loop asks again.
            if (got == 0) break;
            n += got;
            frames += got;
        }
        openmpt_module_destroy(m);
        benchmark::DoNotOptimize(out.data());
    }
    per_frame(state, frames);
}

// A file that cannot be opened yields an empty vector, not an error.
Bytes read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Has to be complete before the registration loop below, which hands out pointers to its
    // elements; a later push_back could move them. It also has to outlive RunSpecifiedBenchmarks.
    std::vector<std::pair<std::string, Bytes>> songs;
    auto add_dir = [&](const fs::path& dir, const std::string& prefix) {
        // A missing directory adds no songs, so the intro's song alone is still measured.
        if (!fs::is_directory(dir)) return;
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".xm")
                found.push_back(entry.path());
        }
        // Directory iteration has no defined order; sorting keeps the list the same from run to
        // run.
        std::sort(found.begin(), found.end());
        for (const fs::path& p : found) songs.push_back({p.stem().string(), read_all(p)});
    };
    add_dir(VEX_CORPUS_DIR, "song_");
    songs.push_back({"intro_song", {vex::intro_song, vex::intro_song + vex::intro_song_size}});
    add_dir(VEX_BENCH_SONGS_DIR, "bench_");
    for (const auto& [name, bytes] : songs) {
        using Run = void (*)(benchmark::State&, const Bytes*);
        const std::pair<const char*, Run> players[] = {
            {"vexomarin", BM_Vexomarin}, {"libxmp", BM_Libxmp}, {"libopenmpt", BM_Libopenmpt}};
        for (const auto& [player, run] : players)
            benchmark::RegisterBenchmark((name + "/" + player).c_str(), run, &bytes)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so whatever is left is a mistyped option
    // and stops the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
