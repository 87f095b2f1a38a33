// The heard clock against a recording of the sink: a song played through a private PulseAudio
// server whose sink is clocked like a sound card, its monitor recorded in this process on the
// listener's time (tests/support: TimedRecording). Meanwhile music_get_heard_frames and every
// channel's note count are read about once a millisecond, as a busy frame loop would.
//
// The render found in the recording tells which song frame the listener heard when; against it:
// - the heard clock's offset (positive: ahead of what is heard): median, worst, most ahead, and
//   its jitter (the standard deviation of the offset);
// - the clock as a 60 fps loop sees it: how far each frame's step strays from 16.7 ms;
// - each note: when note_starts told it against when its first frame was heard, and whether
//   note_frame named its frame.
// Targets: median within 2 ms, worst within 5 ms, jitter under 1 ms; notes within 2 ms.
//
// Usage: bench_heard_clock [--seconds S] [--low-latency] [--loaded] [--runs N] [SONG.xm]
// (the intro's song by default; --loaded keeps every core busy meanwhile)
#include "intro/assets/song/song.h"
#include "tests/support/sound_server.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>
#include <vexomarin/player.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using vex::test::monotonic_ns;

struct Reading {
    int64_t t;
    uint64_t frames;
};
struct Seen {
    int64_t t;
    uint32_t channel;
    uint64_t note_frame;
};

struct Offline {
    std::vector<uint8_t> pcm;
    std::multimap<uint64_t, uint32_t> notes; // frame -> channel
};

Offline render(const std::vector<uint8_t>& bytes, double seconds) {
    Offline out;
    VexSong* song = nullptr;
    VexPlayer* player = nullptr;
    if (vex_song_load(bytes.data(), bytes.size(), &song) != VEX_OK ||
        vex_player_create(song, 48000, VEX_PLAY_LOOP, &player) != VEX_OK)
        return out;
    const uint64_t frames = static_cast<uint64_t>(seconds * 48000);
    std::vector<int16_t> block(2 * 1024);
    std::vector<VexNoteEvent> events(4096);
    for (uint64_t done = 0; done < frames; done += 1024) {
        const size_t n = vex_player_render_s16(player, block.data(), 1024);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(block.data());
        out.pcm.insert(out.pcm.end(), b, b + 4 * n);
        const size_t e = vex_player_note_events(player, events.data(), events.size());
        for (size_t i = 0; i < e && i < events.size(); ++i)
            out.notes.emplace(done + events[i].frame, events[i].channel);
        if (n < 1024) break;
    }
    vex_player_free(player);
    vex_song_free(song);
    return out;
}

size_t first_sound_frame(const std::vector<uint8_t>& pcm) {
    for (size_t i = 0; i + 4 <= pcm.size(); i += 4)
        if (pcm[i] | pcm[i + 1] | pcm[i + 2] | pcm[i + 3]) return i / 4;
    return pcm.size() / 4;
}

// The render followed through the recording as compare_blocks does: where the server inserted
// silence (a dropout) the song resumes later in the recording, so each stretch has its shift.
struct Alignment {
    std::vector<std::pair<double, double>> stretches; // first song frame, recording - song
    std::vector<std::pair<double, double>> gaps;      // recording frames of inserted silence
    double song_frame(double recording) const {
        for (const auto& [from, to] : gaps)
            if (recording >= from && recording < to) return -1;
        double shift = stretches.front().second;
        for (const auto& [song, s] : stretches)
            if (recording - s >= song) shift = s;
        return recording - shift;
    }
    double recording_frame(double song) const {
        double shift = stretches.front().second;
        for (const auto& [from, s] : stretches)
            if (song >= from) shift = s;
        return song + shift;
    }
};

Alignment align_render(const std::vector<uint8_t>& render, const std::vector<uint8_t>& heard) {
    Alignment a;
    auto frame = [](const std::vector<uint8_t>& pcm, size_t f) {
        uint32_t v;
        std::memcpy(&v, pcm.data() + 4 * f, 4);
        return v;
    };
    size_t f = first_sound_frame(render), h = first_sound_frame(heard), gap = 0;
    a.stretches.emplace_back(0.0, static_cast<double>(h) - static_cast<double>(f));
    while (f < render.size() / 4 && h < heard.size() / 4) {
        if (frame(render, f) == frame(heard, h)) {
            if (gap) {
                a.gaps.emplace_back(static_cast<double>(h - gap), static_cast<double>(h));
                a.stretches.emplace_back(static_cast<double>(f),
                                         static_cast<double>(h) - static_cast<double>(f));
                gap = 0;
            }
            ++f, ++h;
        } else if (frame(heard, h) == 0) {
            ++gap, ++h;
        } else {
            break;
        }
    }
    return a;
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Result {
    bool ok = false;
    double median_ms, worst_ms, ahead_ms, jitter_ms, step_sd_ms, step_worst_ms;
    double note_median_ms, note_worst_ms;
    size_t notes = 0, notes_missed = 0, frame_wrong = 0, gaps = 0;
    double sink_ppm = 0; // how much slower than the system clock the sink plays
};

Result run(const vex::test::SoundServer& server, const std::vector<uint8_t>& song, double seconds,
           bool low_latency, bool loaded, uint32_t channels) {
    Result res;
    const Offline off = render(song, seconds + 3);
    vex::test::TimedRecording rec;
    if (off.pcm.empty() || !rec.start(server)) {
        std::fprintf(stderr, "bench_heard_clock: no render or no recording\n");
        return res;
    }
    std::unique_ptr<vex::test::BusyCores> busy;
    if (loaded) busy = std::make_unique<vex::test::BusyCores>();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<Reading> readings;
    std::vector<Seen> seen;
    std::vector<uint32_t> counts(channels, 0);
    if (!music_start(song.data(), static_cast<uint32_t>(song.size()),
                     SOURCE_MEMORY | (low_latency ? MUSIC_LOW_LATENCY : 0))) {
        std::fprintf(stderr, "bench_heard_clock: music_start: %s\n", music_last_error());
        return res;
    }
    const int64_t t0 = monotonic_ns();
    while (monotonic_ns() - t0 < static_cast<int64_t>(seconds * 1e9)) {
        const int64_t t = monotonic_ns();
        readings.push_back({t, music_get_heard_frames()});
        for (uint32_t c = 0; c < channels; ++c) {
            MusicChannelState s;
            if (music_get_channel(c, &s) && s.note_starts != counts[c]) {
                counts[c] = s.note_starts;
                seen.push_back({t, c, s.note_frame});
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
    }
    music_stop();
    busy.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rec.stop();
    rec.fit();

    // Where the render lies in the recording, and whether it is all there.
    const std::vector<uint8_t>& heard = rec.pcm();
    const vex::test::BlocksHeard blocks = vex::test::compare_blocks(off.pcm, heard);
    res.gaps = blocks.gaps;
    const Alignment align = align_render(off.pcm, heard);
    auto heard_at = [&](int64_t t) { // the song frame heard at t, by the recording; -1 in a gap
        return align.song_frame((t - rec.heard_ns(0)) / rec.ns_per_frame());
    };
    std::vector<double> offsets;
    for (const Reading& r : readings) {
        if (r.frames == 0 || heard_at(r.t) <= 0) continue; // before the first sound, or a gap
        if (heard_at(r.t) > blocks.heard * 1024.0) break;  // past what was heard whole
        offsets.push_back((r.frames - heard_at(r.t)) / 48.0);
        if (std::getenv("VEX_TRACE") && offsets.size() % 100 == 0)
            std::fprintf(stderr, "t %.3f s offset %.2f ms\n", (r.t - readings.front().t) / 1e9,
                         offsets.back());
    }
    if (offsets.size() < 100) {
        std::fprintf(stderr, "bench_heard_clock: too few readings (%zu); %s\n", offsets.size(),
                     blocks.summary.c_str());
        return res;
    }
    res.median_ms = median(offsets);
    res.worst_ms = res.ahead_ms = 0;
    double sum = 0, sum2 = 0;
    for (double o : offsets) {
        res.worst_ms = std::max(res.worst_ms, std::fabs(o));
        res.ahead_ms = std::max(res.ahead_ms, o);
        sum += o, sum2 += o * o;
    }
    const double mean = sum / offsets.size();
    res.jitter_ms = std::sqrt(std::max(0.0, sum2 / offsets.size() - mean * mean));
    // A 60 fps loop: every 16.7 ms, the clock's step against the time that passed.
    std::vector<double> steps;
    int64_t next = readings.front().t + 500000000;
    const Reading* last = nullptr;
    for (const Reading& r : readings) {
        if (r.t < next) continue;
        if (last) steps.push_back((r.frames - last->frames) / 48.0 - (r.t - last->t) / 1e6);
        last = &r;
        next = r.t + 16666667;
    }
    double s2 = 0;
    res.step_worst_ms = 0;
    for (double s : steps)
        s2 += s * s, res.step_worst_ms = std::max(res.step_worst_ms, std::fabs(s));
    res.step_sd_ms = std::sqrt(s2 / std::max<size_t>(1, steps.size()));
    // Notes: told against the moment their first frame was heard.
    std::vector<double> late;
    for (const Seen& s : seen) {
        auto range = off.notes.equal_range(s.note_frame);
        bool found = false;
        for (auto it = range.first; it != range.second; ++it) found |= it->second == s.channel;
        if (!found) {
            ++res.frame_wrong;
            continue;
        }
        if (s.note_frame > blocks.heard * 1024.0) continue;
        const double onset = rec.heard_ns(align.recording_frame(static_cast<double>(s.note_frame)));
        late.push_back((s.t - onset) / 1e6);
        if (std::getenv("VEX_TRACE") && std::fabs(late.back()) > 3)
            std::fprintf(stderr, "note ch %u frame %llu late %.2f ms\n", s.channel,
                         static_cast<unsigned long long>(s.note_frame), late.back());
    }
    // Notes of the render heard in the run that were never told.
    size_t expected = 0;
    double last_t = 0;
    for (const Reading& r : readings) last_t = std::max(last_t, heard_at(r.t));
    for (const auto& [frame, channel] : off.notes)
        if (frame > 0 && frame + 1 < last_t && frame < blocks.heard * 1024.0) ++expected;
    res.notes = late.size();
    res.notes_missed = expected > seen.size() ? expected - seen.size() : 0;
    res.note_median_ms = median(late);
    res.note_worst_ms = 0;
    for (double l : late) res.note_worst_ms = std::max(res.note_worst_ms, std::fabs(l));
    res.ok = true;
    res.sink_ppm = (rec.ns_per_frame() * 48000 / 1e9 - 1) * 1e6;
    if (blocks.heard < blocks.rendered && blocks.heard * 1024 < (seconds - 1) * 48000)
        std::fprintf(stderr, "  (recording: %s)\n", blocks.summary.c_str());
    return res;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    bool low_latency = false, loaded = false;
    int runs = 3;
    std::vector<uint8_t> song(vex::intro_song, vex::intro_song + vex::intro_song_size);
    std::string name = "the intro's song";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--low-latency"))
            low_latency = true;
        else if (!std::strcmp(argv[i], "--loaded"))
            loaded = true;
        else {
            song = vex::test::read_file(argv[i]);
            name = argv[i];
        }
    }
    VexSong* loaded_song = nullptr;
    VexSongInfo info{};
    if (vex_song_load(song.data(), song.size(), &loaded_song) != VEX_OK) {
        std::fprintf(stderr, "bench_heard_clock: %s does not load\n", name.c_str());
        return 1;
    }
    vex_song_info(loaded_song, &info);
    vex_song_free(loaded_song);
    vex::test::SoundServer server;
    if (!server.running()) {
        std::fprintf(stderr, "bench_heard_clock: no PulseAudio server: %s\n",
                     server.error().c_str());
        return 1;
    }
    for (const std::string& e : server.env()) {
        const size_t eq = e.find('=');
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::printf("%s, %.0f s a run, %s, %s, through the recording sink (10 ms, no rewinds)\n",
                name.c_str(), seconds, low_latency ? "MUSIC_LOW_LATENCY" : "default mode",
                loaded ? "every core busy" : "idle");
    std::printf("      heard clock - heard (ms)               60 fps step (ms)   notes told - "
                "heard (ms)\n");
    std::printf("run   median  worst  ahead  jitter   sd     worst         median  worst  notes "
                "missed wrong  gaps  sink pace\n");
    for (int r = 0; r < runs; ++r) {
        const Result x = run(server, song, seconds, low_latency, loaded, info.channels);
        if (!x.ok) return 1;
        std::printf("%-4d %7.2f %6.2f %6.2f %6.2f  %6.2f %6.2f        %7.2f %6.2f %6zu %5zu %5zu "
                    "%5zu  %+.0f ppm\n",
                    r + 1, x.median_ms, x.worst_ms, x.ahead_ms, x.jitter_ms, x.step_sd_ms,
                    x.step_worst_ms, x.note_median_ms, x.note_worst_ms, x.notes, x.notes_missed,
                    x.frame_wrong, x.gaps, x.sink_ppm);
    }
    return 0;
}
