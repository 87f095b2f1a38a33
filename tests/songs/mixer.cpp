// The mixer's paths: noise samples (interpolation sees every kind of neighbour) under every loop
// kind, steps longer than a loop, gain changes of every kind, saturation, and the fallback step.
#include "tests/songs/parts.h"
#include "tests/songs/score.h"

namespace vex::songs {
namespace {

// Deterministic noise, so interpolation sees every kind of neighbour.
std::vector<int16_t> noise16(uint32_t frames, uint32_t seed) {
    std::vector<int16_t> v(frames);
    for (int16_t& f : v) {
        seed = seed * 1664525u + 1013904223u;
        f = static_cast<int16_t>(seed >> 16);
    }
    return v;
}
std::vector<int8_t> noise8(uint32_t frames, uint32_t seed) {
    std::vector<int8_t> v(frames);
    for (int8_t& f : v) {
        seed = seed * 1664525u + 1013904223u;
        f = static_cast<int8_t>(seed >> 24);
    }
    return v;
}

XmSample noise(bool sixteen, uint32_t frames, uint32_t seed) {
    return sixteen ? XmSample::pcm16(noise16(frames, seed)) : XmSample::pcm8(noise8(frames, seed));
}

// Forward, ping-pong, no loop and type 3, one per channel, over a wide range of notes.
std::vector<uint8_t> loop_kinds(bool sixteen) {
    XmBuilder b;
    b.channels(4).order({0});
    b.instrument().sample(noise(sixteen, 2000, 1).loop_forward(500, 1500));
    b.instrument().sample(noise(sixteen, 1000, 2).loop_pingpong(300, 700));
    b.instrument().sample(noise(sixteen, 3000, 3));
    b.instrument().sample(noise(sixteen, 1000, 4).loop(3, 200, 400));
    XmPattern& p = b.pattern(24);
    for (uint32_t row = 0; row < 24; row += 3) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
            const uint8_t note = static_cast<uint8_t>(13 + (row * 7 + ch * 11) % 80);
            p.cell(row, ch, {.note = note, .instrument = static_cast<uint8_t>(ch + 1)});
        }
    }
    return b.build();
}

// High notes on loops of a few frames: steps longer than the loop, forward and mirrored.
std::vector<uint8_t> big_steps() {
    XmBuilder b;
    b.channels(4).order({0});
    b.instrument().sample(XmSample::pcm16(noise16(8, 5)).loop_forward(2, 3).relative_note(40));
    b.instrument().sample(XmSample::pcm16(noise16(6, 6)).loop_pingpong(1, 2).relative_note(40));
    b.instrument().sample(XmSample::pcm8(noise8(50, 7)).relative_note(30));
    b.instrument().sample(XmSample::pcm16(noise16(40, 8)).loop_pingpong(10, 30).relative_note(48));
    XmPattern& p = b.pattern(16);
    for (uint32_t row = 0; row < 16; row += 2) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
            const uint8_t note = static_cast<uint8_t>(60 + (row * 5 + ch * 3) % 37);
            p.cell(row, ch, {.note = note, .instrument = static_cast<uint8_t>(ch + 1)});
        }
    }
    p.cell(5, 0, {.effect = 0x1, .param = 0x40}); // slides past the top of the range
    p.cell(9, 3, {.effect = 0x2, .param = 0x30});
    return b.build();
}

// Gain changes of every kind: volume column, slides, tremolo, panning, cuts, retriggers, key-off
// with envelope and fade-out, notes that take over from sounding ones (the old voice fades and
// plays on silently over its loop).
std::vector<uint8_t> ramps() {
    XmBuilder b;
    b.channels(6).speed(3).bpm(150).order({0});
    b.instrument().sample(noise(true, 3000, 9).loop_forward(100, 2900));
    b.instrument()
        .fadeout(800)
        .volume_envelope({{0, 64}, {8, 20}, {16, 48}, {30, 0}}, ENV_ON | ENV_SUSTAIN, 2)
        .panning_envelope({{0, 0}, {10, 64}, {20, 32}}, ENV_ON)
        .sample(noise(false, 900, 10).loop_pingpong(100, 800));
    XmPattern& p = b.pattern(32);
    for (uint32_t row = 0; row < 32; ++row) {
        const uint8_t note = static_cast<uint8_t>(37 + (row * 5) % 24);
        p.cell(row, 0, {.note = note, .instrument = 1}); // a new note every row
        p.cell(row, 1, {.volume_column = static_cast<uint8_t>(0x10 + (row * 13) % 65)});
        p.cell(row, 2, {.effect = 0xA, .param = row < 16 ? uint8_t{0x0F} : uint8_t{0x70}});
        p.cell(row, 3, {.effect = 0x7, .param = 0x8F});
        p.cell(row, 4, {.effect = 0x8, .param = static_cast<uint8_t>(row * 37)});
    }
    p.cell(0, 1, {.note = 49, .instrument = 1});
    p.cell(0, 2, {.note = 61, .instrument = 1});
    p.cell(0, 3, {.note = 54, .instrument = 2});
    p.cell(0, 4, {.note = 42, .instrument = 1});
    p.cell(0, 5, {.note = 49, .instrument = 2});
    p.cell(6, 5, {.effect = 0xE, .param = 0x93}); // retrigger every 3 ticks
    p.cell(10, 5, {.note = 97});                  // key-off: envelope on, fade-out
    p.cell(14, 5, {.note = 56, .instrument = 2, .effect = 0xE, .param = 0xC1});  // cut on tick 1
    p.cell(18, 5, {.note = 44, .instrument = 2, .effect = 0x1B, .param = 0x42}); // Rxy
    p.cell(22, 5, {.note = 50, .instrument = 2, .effect = 0x1D, .param = 0x21}); // tremor
    p.cell(26, 5, {.note = 97, .effect = 0x19, .param = 0x1F});                  // P: pan slide
    return b.build();
}

// Ping-pong loops played backward under slides, vibrato and sample offsets.
std::vector<uint8_t> backward() {
    XmBuilder b;
    b.channels(3).order({0});
    b.instrument().sample(noise(true, 4000, 11).loop_pingpong(1000, 2000));
    b.instrument().sample(noise(false, 256, 12).loop_pingpong(0, 256));
    XmPattern& p = b.pattern(20);
    p.cell(0, 0, {.note = 73, .instrument = 1});
    p.cell(0, 1, {.note = 61, .instrument = 2});
    p.cell(0, 2, {.note = 49, .instrument = 1, .effect = 0x9, .param = 0x0C});
    for (uint32_t row = 1; row < 20; ++row) {
        p.cell(row, 0, {.effect = 0x4, .param = 0x6C});
        p.cell(row, 1, {.effect = row % 4 < 2 ? uint8_t{1} : uint8_t{2}, .param = 0x18});
    }
    p.cell(8, 2, {.note = 85, .instrument = 1, .effect = 0x9, .param = 0x0F});
    p.cell(14, 2, {.note = 37, .instrument = 2, .effect = 0x9, .param = 0x01});
    return b.build();
}

// Many loud voices: the 32-bit sums saturate at both limits.
std::vector<uint8_t> saturation() {
    XmBuilder b;
    b.channels(32).order({0});
    b.instrument().sample(XmSample::square16(64, 32767).loop_forward(0, 64).panning(0));
    b.instrument().sample(XmSample::square16(96, -32767).loop_pingpong(0, 96).panning(255));
    b.instrument().sample(XmSample::pcm16(noise16(500, 13)).loop_forward(0, 500));
    XmPattern& p = b.pattern(12);
    for (uint32_t ch = 0; ch < 32; ++ch) {
        p.cell(0, ch,
               {.note = static_cast<uint8_t>(49 + ch % 3), .instrument = uint8_t(1 + ch % 3)});
        p.cell(6, ch, {.note = 61, .instrument = uint8_t(1 + (ch + 1) % 3)});
    }
    return b.build();
}

// Frequencies that round to 0 Hz: the mixer's fallback step, in both frequency modes.
std::vector<uint8_t> fallback_step(bool linear) {
    XmBuilder b;
    b.channels(3).flags(linear ? 1 : 0).order({0});
    b.instrument().sample(noise(true, 2000, 14).loop_forward(0, 2000).relative_note(-128));
    b.instrument().sample(noise(true, 2000, 15).loop_pingpong(0, 2000));
    XmPattern& p = b.pattern(16);
    p.cell(0, 0, {.note = 1, .instrument = 1});
    p.cell(0, 1, {.note = 1, .instrument = 2});
    p.cell(0, 2, {.note = 49, .instrument = 2, .effect = 0x0, .param = 0x37}); // arpeggio
    for (uint32_t row = 1; row < 16; ++row) p.cell(row, 1, {.effect = 0x2, .param = 0xFF});
    return b.build();
}

} // namespace

void add_mixer_songs(std::vector<Song>& out) {
    const char* const LOOPS =
        "forward, ping-pong, no loop and loop type 3 over a wide range of notes";
    out.push_back({"loops16", std::string("16-bit noise: ") + LOOPS, loop_kinds(true)});
    out.push_back({"loops8", std::string("8-bit noise: ") + LOOPS, loop_kinds(false)});
    out.push_back({"big_steps", "high notes on loops of a few frames: steps longer than the loop",
                   big_steps()});
    out.push_back(
        {"ramps", "gain changes of every kind: the mixer's volume and panning ramps", ramps()});
    out.push_back(
        {"backward", "ping-pong loops played backward under slides, vibrato, offsets", backward()});
    out.push_back({"saturation", "32 loud voices: the mix saturates at both limits", saturation()});
    out.push_back({"fallback_linear", "frequencies that round to 0 Hz, linear frequencies",
                   fallback_step(true)});
    out.push_back(
        {"fallback_amiga", "frequencies that round to 0 Hz, Amiga periods", fallback_step(false)});
}

} // namespace vex::songs
