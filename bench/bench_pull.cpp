// Pulling a player handle against the block interface the tools use, per output frame: the
// intro's song and the corpus's song_*.xm, at 48000 and 44100 frames per second; and a game's
// audio callback (512 float frames at 44100 with an effect mixed over them) per call.
#include "intro/assets/song/song.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>
#include <vexomarin/player.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// 2,880,000 frames at 48000 per second. BM_Pull scales it to its own rate, so an iteration is a
// minute of sound at either rate.
constexpr uint64_t FRAMES = 48000 * 60; // a minute of sound per iteration

// Both interfaces time the rendering alone: the block interface's open loads the song, which a
// handle's player is created from, so the timer stands still over the open and the close (and
// over the player's creation and release).
void BM_Blocks(benchmark::State& state, const std::vector<uint8_t>& song) {
    int16_t block[MUSIC_RENDER_BLOCK_BYTES / 2];
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        music_render_open(song.data(), static_cast<uint32_t>(song.size()), SOURCE_MEMORY, 25);
        state.ResumeTiming();
        for (uint64_t n = 0; n < FRAMES; n += MUSIC_RENDER_BLOCK_FRAMES)
            music_render_block(block, nullptr);
        state.PauseTiming();
        music_render_close();
        state.ResumeTiming();
        benchmark::DoNotOptimize(block);
        frames += FRAMES;
    }
    // Seconds per output frame (printed with an SI prefix: 4.8n is 4.8 ns).
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Pull(benchmark::State& state, const std::vector<uint8_t>& song, uint32_t rate,
             size_t call_frames) {
    VexSong* loaded = nullptr;
    if (vex_song_load(song.data(), song.size(), &loaded) != VEX_OK) {
        state.SkipWithError("the song does not load");
        return;
    }
    std::vector<int16_t> out(2 * call_frames);
    const uint64_t frames_per_iteration = FRAMES * rate / 48000;
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        VexPlayer* player = nullptr;
        vex_player_create(loaded, rate, VEX_PLAY_LOOP, &player);
        state.ResumeTiming();
        for (uint64_t n = 0; n < frames_per_iteration; n += call_frames)
            vex_player_render_s16(player, out.data(), call_frames);
        state.PauseTiming();
        vex_player_free(player);
        state.ResumeTiming();
        benchmark::DoNotOptimize(out.data());
        frames += frames_per_iteration;
    }
    vex_song_free(loaded);
    // Seconds per output frame (printed with an SI prefix: 4.8n is 4.8 ns).
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// What examples/callback.c does in its callback: 512 float frames and an effect added.
void BM_GameCallback512(benchmark::State& state, const std::vector<uint8_t>& song) {
    // Song and player are set up once and kept for the whole run, so an iteration is a single
    // callback and playback carries on from one to the next. The time to compare it with is the
    // sound it delivers: 512 / 44100 s, about 11.6 ms.
    VexSong* loaded = nullptr;
    VexPlayer* player = nullptr;
    if (vex_song_load(song.data(), song.size(), &loaded) != VEX_OK ||
        vex_player_create(loaded, 44100, VEX_PLAY_LOOP, &player) != VEX_OK) {
        state.SkipWithError("the song does not load");
        return;
    }
    float out[2 * 512];
    // Not reset between iterations, so the effect's timing runs on across callbacks.
    uint64_t frame = 0;
    for (auto _ : state) {
        vex_player_render_f32(player, out, 512);
        for (int i = 0; i < 512; ++i, ++frame) {
            // A beep in the first 2205 frames (50 ms) of every second. frame / 22 changes parity
            // every 22 frames, giving a square wave with a period of 44 frames, about 1 kHz: frame
            // 0 gives -0.2, frame 22 gives 0.2, frame 2205 gives 0.
            const float effect = (frame % 44100 < 2205) ? ((frame / 22) % 2 ? 0.2f : -0.2f) : 0;
            out[2 * i] += effect;
            out[2 * i + 1] += effect;
        }
        benchmark::DoNotOptimize(out);
    }
    vex_player_free(player);
    vex_song_free(loaded);
}

// A seek a minute into the song (a looping one goes round its loop to get there).
void BM_SeekOneMinute(benchmark::State& state, const std::vector<uint8_t>& song) {
    VexSong* loaded = nullptr;
    VexPlayer* player = nullptr;
    if (vex_song_load(song.data(), song.size(), &loaded) != VEX_OK ||
        vex_player_create(loaded, 48000, VEX_PLAY_LOOP, &player) != VEX_OK) {
        state.SkipWithError("the song does not load");
        return;
    }
    // One player serves all iterations, so from the second on a seek starts from wherever the
    // previous one left it.
    uint64_t landed = 0;
    for (auto _ : state) vex_player_seek_ms(player, 60000, &landed);
    benchmark::DoNotOptimize(landed);
    vex_player_free(player);
    vex_song_free(loaded);
}

std::vector<uint8_t> read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> songs;
    // Must stay first: GameCallback512 below takes songs.front() as the intro's song.
    songs.push_back({"intro_song", {vex::intro_song, vex::intro_song + vex::intro_song_size}});
    const fs::path corpus = VEX_CORPUS_DIR;
    if (fs::is_directory(corpus))
        for (const auto& entry : fs::directory_iterator(corpus)) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 can match only at the start of the name, so this is a prefix
            // test.
            if (name.rfind("song_", 0) == 0 && entry.path().extension() == ".xm")
                songs.push_back({name, read_all(entry.path())});
        }
    for (const auto& [name, bytes] : songs) {
        benchmark::RegisterBenchmark(("Blocks48000/" + name).c_str(), BM_Blocks, bytes)
            ->Unit(benchmark::kMillisecond);
        // The name gives the rate and the frames per call. Against this one, 48000x441 shows the
        // effect of smaller calls and 44100x1024 that of another output rate.
        benchmark::RegisterBenchmark(("Pull48000x1024/" + name).c_str(), BM_Pull, bytes, 48000u,
                                     size_t{1024})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Pull48000x441/" + name).c_str(), BM_Pull, bytes, 48000u,
                                     size_t{441})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Pull44100x1024/" + name).c_str(), BM_Pull, bytes, 44100u,
                                     size_t{1024})
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SeekOneMinute/" + name).c_str(), BM_SeekOneMinute, bytes)
            ->Unit(benchmark::kMicrosecond);
    }
    // Has no Unit call, so it prints in the library's default, nanoseconds, and the time is per
    // callback, not per frame.
    benchmark::RegisterBenchmark("GameCallback512/intro_song", BM_GameCallback512,
                                 songs.front().second);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
