// How soon the ten operations are heard, through a private PulseAudio server whose sink is
// clocked like a sound card, its monitor recorded in this process on the listener's time
// (tests/support: TimedRecording). A held square note (never silent) is started, paused,
// resumed, turned down to 0 and up again, and stopped, in rounds; each is timed from the call
// until the recording changes: the first sound heard, or the first millisecond of silence.
// music_stop is timed as a call too (it must return within 50 ms). Both modes, idle and with
// every core busy; medians and worsts over the rounds.
//
// Usage: bench_pulse_latency [ROUNDS]   (10 by default)
#include "intro/assets/song/song.h"
#include "player/device/device.h"
#include "player/playback/state.h"
#include "tests/support/sound_server.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vex::XmBuilder;
using vex::XmSample;
using vex::test::monotonic_ns;

std::vector<uint8_t> held_note() {
    XmBuilder b;
    b.name("Held note").channels(1).speed(6).bpm(125).order({0});
    b.pattern(64).cell(0, 0, {.note = 49, .instrument = 1});
    b.instrument().sample(XmSample::square8(64).loop_forward(0, 64));
    return b.build();
}

enum Event { START, PAUSE, RESUME, VOLUME_DOWN, VOLUME_UP, STOP, EVENTS };
const char* const NAMES[EVENTS] = {"start: first sound", "pause: silence",   "resume: sound",
                                   "volume 0: silence",  "volume 25: sound", "stop: silence"};
const bool TO_SOUND[EVENTS] = {true, false, true, false, true, false};

struct Call {
    Event event;
    int64_t t;
};

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool silent_frame(const std::vector<uint8_t>& pcm, size_t f) {
    return (pcm[4 * f] | pcm[4 * f + 1] | pcm[4 * f + 2] | pcm[4 * f + 3]) == 0;
}

// The first frame from `from` on that sounds, or that starts a millisecond of silence.
size_t change_after(const std::vector<uint8_t>& pcm, size_t from, bool to_sound) {
    const size_t frames = pcm.size() / 4;
    for (size_t f = from; f < frames; ++f) {
        if (to_sound) {
            if (!silent_frame(pcm, f)) return f;
            continue;
        }
        size_t run = 0;
        while (f + run < frames && run < 48 && silent_frame(pcm, f + run)) ++run;
        if (run == 48) return f;
        f += run;
    }
    return SIZE_MAX;
}

struct Figures {
    std::vector<double> heard[EVENTS];
    std::vector<double> stop_call;
};

void print(const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    std::printf("    %-22s median %7.1f ms  worst %7.1f ms  (%zu)\n", what, v[v.size() / 2],
                v.back(), v.size());
}

bool measure(const std::vector<uint8_t>& song, bool low_latency, bool loaded, int rounds) {
    vex::test::SoundServer server;
    if (!server.running()) {
        std::fprintf(stderr, "bench_pulse_latency: no server: %s\n", server.error().c_str());
        return false;
    }
    for (const std::string& e : server.env()) {
        const size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    vex::test::TimedRecording rec;
    if (!rec.start(server)) return false;
    std::unique_ptr<vex::test::BusyCores> busy;
    if (loaded) busy = std::make_unique<vex::test::BusyCores>();
    const uint32_t flags = SOURCE_MEMORY | (low_latency ? MUSIC_LOW_LATENCY : 0);
    std::vector<Call> calls;
    Figures fig;
    for (int r = 0; r < rounds; ++r) {
        sleep_ms(300);
        music_set_volume(25);
        calls.push_back({START, monotonic_ns()});
        if (!music_start(song.data(), static_cast<uint32_t>(song.size()), flags)) return false;
        sleep_ms(500);
        calls.push_back({PAUSE, monotonic_ns()});
        music_pause();
        sleep_ms(500);
        calls.push_back({RESUME, monotonic_ns()});
        music_resume();
        sleep_ms(500);
        calls.push_back({VOLUME_DOWN, monotonic_ns()});
        music_set_volume(0);
        sleep_ms(500);
        calls.push_back({VOLUME_UP, monotonic_ns()});
        music_set_volume(25);
        sleep_ms(500);
        const int64_t t = monotonic_ns();
        calls.push_back({STOP, t});
        music_stop();
        fig.stop_call.push_back((monotonic_ns() - t) / 1e6);
    }
    sleep_ms(300);
    busy.reset();
    rec.stop();
    rec.fit();
    const std::vector<uint8_t>& pcm = rec.pcm();
    for (const Call& c : calls) {
        const double at = (c.t - rec.heard_ns(0)) / rec.ns_per_frame();
        const size_t from = at < 0 ? 0 : static_cast<size_t>(at);
        const size_t f = change_after(pcm, from, TO_SOUND[c.event]);
        if (f == SIZE_MAX) continue;
        fig.heard[c.event].push_back((rec.heard_ns(static_cast<double>(f)) - c.t) / 1e6);
    }
    std::printf("  %s, %s:\n", low_latency ? "MUSIC_LOW_LATENCY" : "default mode",
                loaded ? "every core busy" : "idle");
    for (int e = 0; e < EVENTS; ++e) print(NAMES[e], fig.heard[e]);
    print("music_stop returns", fig.stop_call);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const auto song = held_note();
    std::printf("heard after the call, through the recording sink (10 ms, no rewinds), %d rounds\n",
                rounds);
    for (bool loaded : {false, true})
        for (bool low : {false, true})
            if (!measure(song, low, loaded, rounds)) return 1;
    return 0;
}
