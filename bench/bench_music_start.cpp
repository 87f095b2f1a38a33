// music_start of the intro's song on the test device: load, the 16-block pre-render and the
// thread's creation; beside it the load alone and the 16 blocks alone, to show the split.
#include "intro/assets/song/song.h"
#include "player/device/device_test.h"
#include "player/playback/state.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>
#include <vexomarin/player.h>

#include <benchmark/benchmark.h>

namespace {

using namespace vex;

void BM_MusicStart(benchmark::State& state) {
    devtest_reset(); // manual pace: the thread finds the ring full and only polls
    for (auto _ : state) {
        if (!music_start(intro_song, intro_song_size, SOURCE_MEMORY)) {
            state.SkipWithError("music_start failed");
            break;
        }
        state.PauseTiming();
        music_stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MusicStart)->Unit(benchmark::kMicrosecond);

void BM_SongLoad(benchmark::State& state) {
    for (auto _ : state) {
        VexSong* song = nullptr;
        if (vex_song_load(intro_song, intro_song_size, &song) != VEX_OK) {
            state.SkipWithError("vex_song_load failed");
            break;
        }
        vex_song_free(song);
    }
}
BENCHMARK(BM_SongLoad)->Unit(benchmark::kMicrosecond);

// The 16 blocks of the pre-render alone, through the offline interface.
void BM_PreRender(benchmark::State& state) {
    int16_t block[MUSIC_RENDER_BLOCK_BYTES / 2];
    for (auto _ : state) {
        state.PauseTiming();
        if (!music_render_open(intro_song, intro_song_size, SOURCE_MEMORY, 25)) {
            state.SkipWithError("the song does not load");
            break;
        }
        state.ResumeTiming();
        for (uint32_t i = 0; i < OUT_BLOCK_COUNT; ++i) music_render_block(block, nullptr);
        benchmark::DoNotOptimize(block);
        state.PauseTiming();
        music_render_close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreRender)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
