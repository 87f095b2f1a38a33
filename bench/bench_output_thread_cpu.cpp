// The output thread's share of one core while the intro's song plays on the test device at
// real-time pace: its CPU clock (pthread_getcpuclockid) against the wall clock. Beside it, a
// thread that only sleeps 5 ms at a time, as the output thread's polling does: the part of the
// share that is the operating system's cost of those wake-ups, not rendering.
//
//   bench_output_thread_cpu [SECONDS]      default 60
#include "intro/assets/song/song.h"
#include "player/device/device_test.h"
#include "player/playback/state.h"

#include <vexomarin/music.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <thread>

namespace {

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vex;
    const double run_seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    devtest_reset();
    devtest_set_realtime(true);
    if (!music_start(intro_song, intro_song_size, SOURCE_MEMORY)) {
        std::fprintf(stderr, "bench_output_thread_cpu: music_start failed\n");
        return 1;
    }
    clockid_t thread_clock;
    if (pthread_getcpuclockid(static_cast<pthread_t>(g_player.thread.handle), &thread_clock) != 0) {
        std::fprintf(stderr, "bench_output_thread_cpu: no CPU clock for the output thread\n");
        return 1;
    }
    std::atomic<bool> stop{false};
    double sleeper_cpu = 0;
    std::thread sleeper([&] {
        const double start = seconds(CLOCK_THREAD_CPUTIME_ID);
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(OUT_POLL_MS));
        sleeper_cpu = seconds(CLOCK_THREAD_CPUTIME_ID) - start;
    });
    const double cpu0 = seconds(thread_clock), wall0 = seconds(CLOCK_MONOTONIC);
    std::this_thread::sleep_for(std::chrono::duration<double>(run_seconds));
    const double cpu = seconds(thread_clock) - cpu0, wall = seconds(CLOCK_MONOTONIC) - wall0;
    stop.store(true);
    sleeper.join();
    const uint32_t played_ms = music_get_play_time();
    music_stop();
    std::printf("output thread: %.3f ms of CPU in %.1f s (%.1f s of song rendered): %.4f %% of "
                "one core\n",
                cpu * 1e3, wall, played_ms / 1e3, 100.0 * cpu / wall);
    std::printf("a thread that only sleeps %u ms at a time: %.3f ms of CPU: %.4f %% of one core\n",
                OUT_POLL_MS, sleeper_cpu * 1e3, 100.0 * sleeper_cpu / wall);
    return 0;
}
