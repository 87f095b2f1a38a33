// Samples: forward and ping-pong loops and none, 8-bit, 16-bit and 4-bit packed frames, the
// sample's own volume, panning, relative note and finetune, sample offsets, retriggers (E9 and
// R with each kind of volume change), and a sample stored as Ogg Vorbis (an OXM file).
#include "tests/songs/parts.h"
#include "tests/songs/score.h"

#include <array>

namespace vex::songs {
namespace {

// 4096 frames of a saw that grows louder, so that each offset starts somewhere audibly different.
std::vector<int16_t> swell() {
    std::vector<int16_t> frames(4096);
    for (uint32_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16_t>((static_cast<int32_t>(i % 32) * 2 - 31) *
                                         static_cast<int32_t>(40 + i / 8));
    return frames;
}

// A pluck: noise that dies away over 3000 frames, played once.
std::vector<int8_t> pluck() {
    std::vector<int8_t> frames = hiss(3000, 77, 110);
    for (uint32_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int8_t>(frames[i] * static_cast<int32_t>(3000 - i) / 3000);
    return frames;
}

// 4-bit packed: a delta table and one index into it a frame; these climb and fall, a triangle.
XmSample packed_triangle() {
    const std::array<int8_t, 16> table = {0, 1,  2,  4,  8,  16,  32,  64,
                                          0, -1, -2, -4, -8, -16, -32, -64};
    std::vector<uint8_t> indices;
    for (uint32_t cycle = 0; cycle < 4; ++cycle) {
        for (int i = 0; i < 8; ++i) indices.push_back(4);   // +8, up to 64
        for (int i = 0; i < 16; ++i) indices.push_back(12); // -8, down to -64
        for (int i = 0; i < 8; ++i) indices.push_back(4);
    }
    return XmSample::packed4(table, indices);
}

std::vector<uint8_t> samples() {
    XmBuilder b;
    b.name("samples").channels(4).speed(6).order({0, 1});
    // clang-format off
    score(b, {
        // loop forward  ping-pong       no loop         offsets
        "C-4 01 .. ... | C-4 02 .. ... | C-5 03 .. ... | C-4 07 .. 901",
        "",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | C-4 07 .. 904",
        "",
        "G-4 01 .. ... | E-4 02 .. ... | C-5 04 .. ... | C-4 07 .. 900", // the offset's memory
        "",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | C-4 07 .. 920", // past the end: no note
        "",
        // 4-bit packed  defaults        E9 retrigger    R, every volume op
        "C-4 05 .. ... | C-4 06 .. ... | C-5 03 .. E93 | C-4 01 .. R12",
        "--- .. .. ... | --- .. .. ... | --- .. .. E93 | --- .. .. R00",
        "--- .. .. ... | --- .. .. ... | --- .. .. E90 | --- .. .. R63",
        "--- .. .. ... | --- .. .. ... | --- .. .. E91 | --- .. .. R73",
        "E-4 05 .. ... | G-4 06 .. ... | C-5 03 .. ... | --- .. .. RD2",
        "--- .. .. ... | --- .. .. ... | --- .. .. 904 | --- .. .. RE3",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. R42",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. RF3",
    });
    score(b, {
        // the ends of the range on short loops, and offsets on every kind of sample
        "B-7 01 .. ... | C-0 02 .. ... | C-4 02 .. 902 | C-4 03 .. R94",
        "",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. R00",
        "",
        "C-1 01 .. ... | B-6 02 .. ... | C-4 01 .. 901 | C-4 03 .. RB3",
        "",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. R00",
        "",
        "C-4 04 .. 908 | C-4 05 .. 901 | C-4 07 .. 90F | C-4 03 .. R52",
        "",
        "", "", "", "", "", "",
    });
    // clang-format on
    b.instrument().name("forward").sample(
        XmSample::pcm8(wave8(Wave::saw, 4, 90)).loop_forward(32, 96).name("saw, forward"));
    b.instrument()
        .name("ping-pong")
        .sample(XmSample::pcm16(wave16(Wave::saw, 4)).loop_pingpong(16, 80).name("saw, ping-pong"));
    b.instrument().name("pluck").sample(XmSample::pcm8(pluck()).name("8-bit, once"));
    b.instrument().name("pluck16").sample(
        XmSample::pcm16(wave16(Wave::triangle, 40, 20000)).name("16-bit, once"));
    b.instrument().name("packed").sample(packed_triangle().loop_forward(0, 128).name("4-bit"));
    b.instrument()
        .name("defaults")
        .sample(XmSample::pcm8(wave8(Wave::square, 2, 70))
                    .loop_forward(0, 64)
                    .volume(40)
                    .panning(32)
                    .relative_note(12)
                    .finetune(-64)
                    .name("quiet, left, an octave up"));
    b.instrument().name("swell").sample(XmSample::pcm16(swell()).loop_forward(2048, 2048));
    return b.build();
}

} // namespace

XmSample oxm_sample(const std::vector<uint8_t>& stream, uint32_t frames) {
    std::vector<int8_t> data(4);
    for (int i = 0; i < 4; ++i) data[i] = static_cast<int8_t>(frames >> (8 * i));
    data.insert(data.end(), stream.begin(), stream.end());
    return XmSample::deltas8(data);
}

namespace {

// An OXM file: its one sample is tests/data/tone.ogg.
std::vector<uint8_t> oxm_tone() {
    XmBuilder b;
    b.name("oxm tone").channels(2).order({0});
    // clang-format off
    score(b, {
        "A-4 01 .. ... | --- .. .. ...",
        "", "", "",
        "--- .. .. ... | E-5 01 30 ...",
        "", "", "",
        "C-5 01 .. 910 | --- .. .. ...", // an offset into the decoded frames
        "", "", "",
        "A-3 01 .. ... | A-4 01 .. ...",
        "", "", "",
    });
    // clang-format on
    b.instrument().name("tone").sample(oxm_sample(tone_ogg(), TONE_FRAMES).name("tone"));
    return b.build();
}

} // namespace

void add_sample_songs(std::vector<Song>& out) {
    out.push_back({"samples",
                   "loops forward, ping-pong and none; 8-bit, 16-bit and 4-bit packed frames; the "
                   "sample's volume, panning, relative note and finetune; sample offsets, E9 and R "
                   "retriggers",
                   samples()});
    out.push_back(
        {"tone", "an OXM file: its sample decoded from Ogg Vorbis at load", oxm_tone(), 0, true});
}

} // namespace vex::songs
