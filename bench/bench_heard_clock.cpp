// The heard clock against the wall clock: the intro's song played at real-time pace,
// music_get_heard_frames read as a 60 fps loop would. Through SDL's dummy audio driver, or with
// --pulse through a private PulseAudio server whose sink is clocked like a sound card. Prints the
// worst difference over the run (the target is 50 ms) and where it ended; and, since the dummy
// driver keeps its own pace (it sleeps whole milliseconds per buffer), that pace against the
// wall clock and the worst difference from a clock running at it: the heard clock's own error.
#include "intro/assets/song/song.h"
#include "tests/support/sound_server.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace vex;

void BM_HeardClockAgainstWallClock(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    double worst_ms = 0, last_ms = 0;
    std::vector<std::pair<double, double>> readings; // wall ms, heard ms
    for (auto _ : state) {
        if (!music_start(intro_song, intro_song_size, SOURCE_MEMORY)) {
            state.SkipWithError("music_start failed");
            return;
        }
        // The device starts playing inside music_start, right before it returns.
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const double wall_ms = std::chrono::duration<double, std::milli>(now - start).count();
            if (wall_ms > seconds * 1000) break;
            const double heard_ms =
                static_cast<double>(music_get_heard_frames()) * 1000 / MUSIC_FRAMES_PER_SECOND;
            readings.emplace_back(wall_ms, heard_ms);
            last_ms = heard_ms - wall_ms;
            worst_ms = std::max(worst_ms, std::fabs(last_ms));
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        music_stop();
    }
    // The device's pace and offset by least squares, and the worst reading off that line.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto [x, y] : readings) {
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double pace = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double offset = (sy - pace * sx) / n;
    double worst_off_pace = 0;
    for (auto [x, y] : readings)
        worst_off_pace = std::max(worst_off_pace, std::fabs(y - (offset + pace * x)));
    state.counters["worst_ms"] = worst_ms;
    state.counters["end_ms"] = last_ms;
    state.counters["device_pace"] = pace;
    state.counters["offset_ms"] = offset;
    state.counters["worst_off_pace_ms"] = worst_off_pace;
}
BENCHMARK(BM_HeardClockAgainstWallClock)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<vex::test::SoundServer> server;
    if (argc > 1 && std::strcmp(argv[1], "--pulse") == 0) {
        server = std::make_unique<vex::test::SoundServer>();
        if (!server->running()) {
            std::fprintf(stderr, "bench_heard_clock: no PulseAudio server: %s\n",
                         server->error().c_str());
            return 1;
        }
        for (const std::string& kv : server->env()) putenv(strdup(kv.c_str()));
        argv[1] = argv[0];
        --argc, ++argv;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0); // a real-time pace without a sound card
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
