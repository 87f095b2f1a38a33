// compose_bench_songs DIR: writes the songs the speed benchmarks render beside the corpus's, as
// bench_NN_CHANNELSch.xm. Each is a song as trackers make them, not a test pattern: sampled
// instruments of a few thousand frames (8- and 16-bit, forward, ping-pong and no loops) played
// from a bass octave to the top of the lead (steps of about 0.1 to 3 frames per output frame),
// volume and panning envelopes, note-offs and fade-outs, vibrato, portamento, volume slides and
// pannings, a chord progression with bass, chords, arpeggios, pads, a lead with its echo and
// drums. More channels layer more of the same parts in other octaves and pannings, up to 64.
// The same bytes on every run (a fixed generator).
#include "xmbuild/xm_builder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vex {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr uint8_t KEY_OFF = 97;

struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    double unit() { return (next() & 0xFFFF) / 65536.0; }
};

// One cycle of a wave lasts `period` frames: a sample made at 8363 Hz plays its written note
// when period is 32 frames (C-4 is 261.6 Hz).
std::vector<int16_t> tone(uint32_t frames, double period, int harmonics, double decay,
                          double detune) {
    std::vector<int16_t> out(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        double v = 0;
        for (int h = 1; h <= harmonics; ++h) {
            v += std::sin(2 * PI * h * i / period) / h;
            if (detune != 0) v += 0.5 * std::sin(2 * PI * h * i * (1 + detune) / period) / h;
        }
        const double envelope = std::exp(-decay * i / frames);
        out[i] = static_cast<int16_t>(std::lround(9000 * v * envelope));
    }
    return out;
}

std::vector<int16_t> drum(uint32_t frames, double start_period, double noise, Random& rng) {
    std::vector<int16_t> out(frames);
    double phase = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / frames;
        phase += 2 * PI / (start_period * (1 + 4 * t));
        const double v = (1 - noise) * std::sin(phase) + noise * (rng.unit() * 2 - 1);
        out[i] = static_cast<int16_t>(std::lround(26000 * v * std::exp(-5 * t)));
    }
    return out;
}

std::vector<int8_t> to8(const std::vector<int16_t>& frames) {
    std::vector<int8_t> out(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) out[i] = static_cast<int8_t>(frames[i] >> 8);
    return out;
}

enum Ins : uint8_t { PIANO = 1, BASS, STRINGS, LEAD, PLUCK, KICK, SNARE, HAT, INSTRUMENTS };

void add_instruments(XmBuilder& b, Random& rng) {
    // Piano: 16-bit, decaying, the last 2000 frames looped; a volume envelope with sustain.
    b.instrument()
        .volume_envelope({{0, 64}, {8, 48}, {40, 40}, {120, 0}}, 1 | 2, 2)
        .fadeout(800)
        .sample(XmSample::pcm16(tone(12000, 32, 6, 2.0, 0)).loop_forward(10000, 2000).volume(56));
    // Bass: 8-bit saw-like, an octave down by relative note, forward loop.
    b.instrument()
        .volume_envelope({{0, 64}, {20, 52}, {60, 44}}, 1 | 2, 1)
        .fadeout(1200)
        .sample(XmSample::pcm8(to8(tone(4096, 64, 8, 0.3, 0)))
                    .loop_forward(1024, 3072)
                    .relative_note(12)
                    .volume(60));
    // Strings: 16-bit detuned, ping-pong loop, slow attack, panning envelope, auto-vibrato.
    b.instrument()
        .volume_envelope({{0, 0}, {30, 50}, {60, 44}, {160, 0}}, 1 | 2, 2)
        .panning_envelope({{0, 16}, {50, 48}, {100, 16}}, 1 | 4, 0, 0, 2)
        .vibrato(0, 40, 6, 12)
        .fadeout(400)
        .sample(XmSample::pcm16(tone(16000, 32, 5, 0.2, 0.004)).loop_pingpong(4000, 12000));
    // Lead: 8-bit, short forward loop, finetuned.
    b.instrument()
        .volume_envelope({{0, 64}, {10, 56}, {200, 40}}, 1 | 2, 1)
        .vibrato(0, 20, 4, 20)
        .fadeout(1500)
        .sample(XmSample::pcm8(to8(tone(2048, 16, 4, 0.1, 0)))
                    .loop_forward(1024, 1024)
                    .relative_note(-12)
                    .finetune(12)
                    .volume(48));
    // Pluck: 16-bit, no loop.
    b.instrument().sample(XmSample::pcm16(tone(7000, 16, 3, 6.0, 0)).relative_note(-12).volume(50));
    // Drums: no loops, 16-bit kick, 8-bit snare and hat.
    b.instrument().sample(XmSample::pcm16(drum(6000, 90, 0.05, rng)).relative_note(-5));
    b.instrument().sample(XmSample::pcm8(to8(drum(5000, 40, 0.7, rng))).volume(44));
    b.instrument().sample(
        XmSample::pcm8(to8(drum(1500, 8, 0.95, rng))).relative_note(7).volume(28));
}

// Roles of the channels, cycled: more channels layer the parts again in other octaves.
enum Role { LEAD_PART, ECHO, BASS_PART, CHORD, ARP, PAD, KICK_PART, SNARE_PART, HAT_PART, ROLES };
constexpr Role ROLE_ORDER[] = {LEAD_PART, BASS_PART, KICK_PART, SNARE_PART, HAT_PART, CHORD, CHORD,
                               ARP,       PAD,       ECHO,      CHORD,      PAD,      ARP,   CHORD};

// Scale degrees of C major, chords as root degrees.
constexpr int MAJOR[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int PROGRESSIONS[][4] = {{0, 5, 3, 4}, {0, 4, 5, 3}, {5, 3, 0, 4}, {1, 4, 0, 5}};

uint8_t note_of(int key, int octave, int degree) {
    const int d = ((degree % 7) + 7) % 7, up = (degree - d) / 7;
    const int n = 12 * (octave + up) + MAJOR[d] + key + 1;
    return static_cast<uint8_t>(n < 1 ? 1 : n > 96 ? 96 : n);
}

void compose_pattern(XmPattern& p, uint32_t channels, int key, const int* chords, int section,
                     Random& rng) {
    int lead_degree = 7 + rng.below(5);
    for (uint32_t c = 0; c < channels; ++c) {
        const Role role = ROLE_ORDER[c % (sizeof ROLE_ORDER / sizeof ROLE_ORDER[0])];
        const int layer = static_cast<int>(c / (sizeof ROLE_ORDER / sizeof ROLE_ORDER[0]));
        const int shift = (layer % 3) - (layer % 2); // octave of the layer
        const uint8_t pan = static_cast<uint8_t>(32 + (c * 53) % 192);
        if (rng.below(4) == 0) p.cell(1, c, {.effect = 8, .param = pan});
        for (uint32_t bar = 0; bar < 4; ++bar) {
            const int root = chords[bar];
            const uint32_t r0 = bar * 16;
            switch (role) {
            case LEAD_PART:
            case ECHO: {
                const uint32_t delay = role == ECHO ? 3 : 0;
                for (uint32_t r = 0; r < 16; r += 2 + 2 * (rng.below(3) == 0)) {
                    if (rng.below(5) == 0) continue;
                    lead_degree += rng.below(5) - 2;
                    if (lead_degree < 4) lead_degree = 4;
                    if (lead_degree > 14) lead_degree = 14;
                    XmCell cell{.note = note_of(key, 4 + shift, lead_degree), .instrument = LEAD};
                    if (role == ECHO) cell.volume_column = 0x10 + 24;
                    if (rng.below(3) == 0) cell.effect = 4, cell.param = 0x46; // vibrato
                    if (r0 + r + delay < 64) p.cell(r0 + r + delay, c, cell);
                }
                break;
            }
            case BASS_PART:
                for (uint32_t r = 0; r < 16; r += 4) {
                    XmCell cell{.note = note_of(key, 2 + shift, root + (r == 8 ? 4 : 0)),
                                .instrument = BASS};
                    if (r == 12 && rng.below(2) == 0) cell.effect = 3, cell.param = 0x20; // glide
                    p.cell(r0 + r, c, cell);
                }
                break;
            case CHORD: {
                const int tone_index = static_cast<int>(c % 3) * 2;
                p.cell(r0, c,
                       {.note = note_of(key, 3 + shift, root + tone_index),
                        .instrument = section % 2 ? PIANO : PLUCK});
                if (rng.below(2) == 0) p.cell(r0 + 12, c, {.note = KEY_OFF});
                break;
            }
            case ARP:
                for (uint32_t r = 0; r < 16; ++r)
                    p.cell(r0 + r, c,
                           {.note = note_of(key, 4 + shift, root + 2 * static_cast<int>(r % 3)),
                            .instrument = PLUCK,
                            .volume_column = static_cast<uint8_t>(0x10 + 20 + 2 * (r % 4))});
                break;
            case PAD:
                p.cell(r0, c, {.note = note_of(key, 3 + shift, root + 4), .instrument = STRINGS});
                p.cell(r0 + 8, c,
                       {.effect = 10,
                        .param = static_cast<uint8_t>(rng.below(2) ? 0x01 : 0x10)}); // slide
                if (bar == 3) p.cell(r0 + 14, c, {.note = KEY_OFF});
                break;
            case KICK_PART:
                for (uint32_t r = 0; r < 16; r += 4)
                    p.cell(r0 + r, c, {.note = note_of(0, 4, 0), .instrument = KICK});
                if (rng.below(2) == 0)
                    p.cell(r0 + 10, c, {.note = note_of(0, 4, 0), .instrument = KICK});
                break;
            case SNARE_PART:
                p.cell(r0 + 4, c, {.note = note_of(0, 4, 0), .instrument = SNARE});
                p.cell(r0 + 12, c, {.note = note_of(0, 4, 0), .instrument = SNARE});
                if (rng.below(3) == 0)
                    p.cell(r0 + 15, c,
                           {.note = note_of(0, 4, 0),
                            .instrument = SNARE,
                            .effect = 0xE,
                            .param = 0x93}); // retrigger
                break;
            case HAT_PART:
                for (uint32_t r = 0; r < 16; r += 2)
                    p.cell(r0 + r, c,
                           {.note = note_of(0, 5, 0),
                            .instrument = HAT,
                            .volume_column = static_cast<uint8_t>(0x10 + (r % 4 ? 20 : 40))});
                break;
            case ROLES: break;
            }
        }
    }
}

std::vector<uint8_t> compose(uint32_t channels, uint32_t patterns, uint16_t bpm, uint32_t seed) {
    Random rng{seed};
    XmBuilder b;
    b.name("bench " + std::to_string(channels) + " ch").channels(static_cast<uint16_t>(channels));
    b.speed(6).bpm(bpm);
    add_instruments(b, rng);
    const int key = rng.below(12) - 5;
    std::vector<uint8_t> order;
    for (uint32_t i = 0; i < patterns; ++i) {
        const int* chords = PROGRESSIONS[(i / 2 + seed) % 4];
        XmPattern& p = b.pattern(64);
        compose_pattern(p, channels, key, chords, static_cast<int>(i / 4), rng);
        // Many layers play softer, as a tracker's musician would set them: the global volume.
        if (i == 0)
            p.cell(1, 2,
                   {.effect = 16,
                    .param = static_cast<uint8_t>(channels <= 12 ? 64 : 768 / channels)});
        order.push_back(static_cast<uint8_t>(i));
    }
    b.order(order);
    return b.build();
}

struct SongPlan {
    uint32_t channels, patterns;
    uint16_t bpm;
};

// About 11 to 25 minutes in all: a 7.7-s pattern at 125 bpm.
constexpr SongPlan SONGS[] = {{4, 20, 125},  {6, 24, 140},  {8, 28, 125},
                              {10, 16, 110}, {12, 24, 130}, {16, 20, 125},
                              {24, 16, 120}, {32, 16, 125}, {64, 12, 125}};

} // namespace
} // namespace vex

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose_bench_songs DIR\n");
        return 2;
    }
    uint32_t seed = 1;
    for (const vex::SongPlan& s : vex::SONGS) {
        char name[64];
        std::snprintf(name, sizeof name, "/bench_%02u_%uch.xm", seed, s.channels);
        const std::vector<uint8_t> bytes = vex::compose(s.channels, s.patterns, s.bpm, seed++);
        FILE* f = std::fopen((std::string(argv[1]) + name).c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "compose_bench_songs: cannot write %s%s\n", argv[1], name);
            return 1;
        }
    }
    return 0;
}
