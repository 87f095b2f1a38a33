// music_stop's duration and the first block's delay on PulseAudio, through SDL's pulseaudio
// driver to a private server: a start, a start right after a stop, and a paused start, each
// stopped after a while. "First block" is the time from music_start's return until the device
// has taken the whole first block and asks for more: the first block is playing.
// On the tests' recording sink (clocked like a sound card) and on a plain null sink.
// Usage: bench_pulse_latency [ROUNDS]
#include "intro/assets/song/song.h"
#include "player/device/device.h"
#include "player/playback/state.h"
#include "tests/support/sound_server.h"

#include <vexomarin/music.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Figures {
    std::vector<double> first_block, stop;
};

// Starts the intro's song; the time from music_start's return until its first block plays.
double start_and_wait_first_block(uint32_t flags) {
    if (!music_start(vex::intro_song, vex::intro_song_size, SOURCE_MEMORY | flags)) return -1;
    const auto t0 = Clock::now();
    while (vex::dev_position_bytes(vex::g_player.device) <= vex::OUT_BLOCK_BYTES) {
        if (ms_since(t0) > 5000) return 5000;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return ms_since(t0);
}

double timed_stop() {
    const auto t0 = Clock::now();
    music_stop();
    return ms_since(t0);
}

void print(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("  %-34s median %7.1f ms  max %7.1f ms  (%zu)\n", what, v[v.size() / 2], v.back(),
                v.size());
}

void measure(bool clocked, int rounds) {
    using Sink = vex::test::SoundServer::Sink;
    vex::test::SoundServer server(clocked ? Sink::recording : Sink::plain);
    if (!server.running()) {
        std::printf("%s sink: no server (%s)\n", clocked ? "recording" : "plain null",
                    server.error().c_str());
        return;
    }
    for (const std::string& e : server.env()) {
        const size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    Figures first, after_stop, paused;
    for (int i = 0; i < rounds; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700)); // an idle sink
        first.first_block.push_back(start_and_wait_first_block(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        first.stop.push_back(timed_stop());
        after_stop.first_block.push_back(start_and_wait_first_block(0)); // right after the stop
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        after_stop.stop.push_back(timed_stop());
        paused.first_block.push_back(start_and_wait_first_block(MUSIC_START_PAUSED));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        paused.stop.push_back(timed_stop());
    }
    std::printf("%s sink:\n", clocked ? "recording (10 ms, like a card, no rewinds)"
                                      : "plain null (its defaults)");
    print("first start: first block", first.first_block);
    print("first start: music_stop", first.stop);
    print("start after a stop: first block", after_stop.first_block);
    print("start after a stop: music_stop", after_stop.stop);
    print("paused start: first block", paused.first_block);
    print("paused start: music_stop", paused.stop);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    measure(true, rounds);
    measure(false, rounds);
    return 0;
}
