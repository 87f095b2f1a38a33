// Instruments over time: volume and panning envelopes with sustain points and loops, key-offs
// (the note and K), fade-out, the envelope position set by L, the instrument's own vibrato, and
// an instrument whose keymap gives two samples.
#include "tests/songs/parts.h"
#include "tests/songs/score.h"

#include <array>

namespace vex::songs {
namespace {

std::vector<uint8_t> envelopes() {
    XmBuilder b;
    b.name("envelopes").channels(4).order({0, 1});
    // clang-format off
    score(b, {
        // 01 sustain    02 loop only    03 none         04, 05 vibrato
        "C-4 01 .. ... | E-4 02 .. ... | G-4 03 .. ... | C-5 04 .. ...",
        "",
        "",
        "",
        "--- .. .. ... | --- .. .. ... | === .. .. ... | --- .. .. ...", // silent at once
        "",
        "=== .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. ...", // loops, fades out
        "",
        "--- .. .. ... | === .. .. ... | G-4 03 .. K02 | C-5 05 .. ...",
        "",
        "C-4 01 .. ... | --- .. .. ... | --- .. .. ... | --- .. .. ...",
        "--- .. .. L08 | --- .. .. ... | --- .. .. ... | --- .. .. ...", // into the envelope
        "--- .. .. K03 | --- .. .. ... | G-4 03 38 ... | A-4 05 .. ...",
        "",
        "--- 01 .. ... | --- .. .. ... | === .. .. ... | --- .. .. ...", // instrument alone
        "",
    });
    score(b, {
        // 06 2 samples  note, no ins.
        "C-4 06 .. ... | --- .. .. ... | C-4 04 .. ... | A-4 01 .. ...",
        "",
        "--- .. .. ... | E-4 .. .. ... | --- .. .. ... | --- .. .. ...",
        "",
        "C-6 06 .. ... | --- .. .. ... | --- .. .. ... | === .. .. ...",
        "",
        "--- .. .. L10 | --- .. .. ... | --- .. .. ... | --- .. .. ...",
        "",
        "=== .. .. ... | E-4 02 .. ... | === .. .. ... | --- .. .. ...",
        "",
        "",
        "",
        "--- .. .. ... | --- .. .. K00 | --- .. .. ... | --- .. .. ...",
        "",
        "",
        "",
    });
    // clang-format on

    const XmSample saw = XmSample::pcm8(wave8(Wave::saw, 2, 80)).loop_forward(0, 64);
    const XmSample triangle = XmSample::pcm16(wave16(Wave::triangle, 2)).loop_forward(0, 64);
    b.instrument()
        .name("sustain and loop")
        .fadeout(2048)
        .volume_envelope({{0, 0}, {4, 64}, {10, 40}, {16, 56}, {24, 20}, {40, 0}},
                         ENV_ON | ENV_SUSTAIN | ENV_LOOP, 2, 2, 3)
        .panning_envelope({{0, 32}, {8, 0}, {16, 64}, {24, 32}}, ENV_ON | ENV_LOOP, 0, 1, 3)
        .sample(XmSample(saw).name("saw"));
    b.instrument()
        .name("loop only")
        .fadeout(512)
        .volume_envelope({{0, 64}, {6, 16}, {12, 64}}, ENV_ON | ENV_LOOP, 0, 0, 2)
        .panning_envelope({{0, 0}, {10, 64}, {20, 16}}, ENV_ON | ENV_SUSTAIN, 1)
        .sample(XmSample(triangle).name("triangle"));
    b.instrument()
        .name("no envelope")
        .fadeout(4096)
        .sample(XmSample::pcm8(wave8(Wave::square, 2, 50)).loop_forward(0, 64).name("square"));
    b.instrument()
        .name("vibrato, sweep")
        .vibrato(0, 0x20, 8, 0x10)
        .sample(XmSample::pcm8(wave8(Wave::sine, 2)).loop_forward(0, 64).name("sine"));
    b.instrument()
        .name("vibrato, square")
        .vibrato(1, 0, 6, 0x30)
        .sample(XmSample::pcm8(wave8(Wave::sine, 2)).loop_forward(0, 64).name("sine"));
    // Notes below C-5 play the triangle, from C-5 up the square; sustained, no fade-out.
    std::array<uint8_t, 96> keymap{};
    for (uint32_t note = 60; note < 96; ++note) keymap[note] = 1;
    b.instrument()
        .name("two samples")
        .keymap(keymap)
        .volume_envelope({{0, 64}, {20, 32}}, ENV_ON | ENV_SUSTAIN, 1)
        .sample(XmSample(triangle).name("low"))
        .sample(XmSample::pcm16(wave16(Wave::square, 2, 12000)).loop_pingpong(0, 64).name("high"));
    return b.build();
}

} // namespace

void add_envelope_songs(std::vector<Song>& out) {
    out.push_back({"envelopes",
                   "volume and panning envelopes with sustain and loops, key-off notes and K, "
                   "fade-out, L, the instrument's vibrato, a keymap of two samples",
                   envelopes()});
}

} // namespace vex::songs
