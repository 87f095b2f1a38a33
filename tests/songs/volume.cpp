// Loudness and place: every effect and volume-column command that sets or moves a channel's
// volume, the song's global volume, or a channel's panning.
#include "tests/songs/parts.h"
#include "tests/songs/score.h"

namespace vex::songs {
namespace {

void add_instruments(XmBuilder& b) {
    b.instrument().name("square").sample(
        XmSample::pcm8(wave8(Wave::square, 4, 60)).loop_forward(0, 128).name("square"));
    b.instrument().name("sine").sample(
        XmSample::pcm16(wave16(Wave::sine, 2)).loop_forward(0, 64).name("sine"));
}

std::vector<uint8_t> volume() {
    XmBuilder b;
    b.name("volume").channels(4).speed(5).order({0, 1});
    // clang-format off
    score(b, {
        // C, A slides   volume column   tremolo         tremor, cut
        "C-4 01 .. C20 | E-4 02 30 ... | G-4 02 .. 748 | C-5 01 20 T31",
        "--- .. .. A20 | --- .. 64 ... | --- .. .. 700 | --- .. .. T00",
        "--- .. .. A20 | --- .. 64 ... | --- .. .. 700 | --- .. .. T00",
        "--- .. .. A00 | --- .. 74 ... | --- .. .. 700 | --- .. .. T12",
        "--- .. .. A04 | --- .. 74 ... | --- .. .. E71 | --- .. .. T00", // ramp
        "--- .. .. A04 | --- .. 82 ... | --- .. .. 76C | C-5 01 30 EC3",
        "--- .. .. A00 | --- .. 93 ... | --- .. .. 700 | --- .. .. ...",
        "--- .. .. AF2 | --- .. 50 ... | --- .. .. 700 | C-5 01 30 EC0",
        // EA and EB; in the volume column 51..5F set nothing, then slides past 0 and 64
        "--- .. .. EA4 | --- .. 55 ... | --- .. .. E72 | E-5 01 30 EC9", // square; a cut never reached
        "--- .. .. EA0 | --- .. 6F ... | --- .. .. 700 | --- .. .. ...",
        "--- .. .. EB8 | --- .. 6F ... | --- .. .. 700 | --- .. .. ...",
        "--- .. .. EB0 | --- .. 7F ... | --- .. .. 700 | --- .. .. ...",
        // C above 64, then 0; 6: vibrato and volume slide, after a vibrato set it up
        "--- .. .. C7F | --- .. 8F ... | --- .. .. 448 | G-5 01 .. ...",
        "--- .. .. C00 | --- .. 9F ... | --- .. .. 604 | --- .. .. ...",
        "--- .. .. C40 | --- .. 10 ... | --- .. .. 600 | --- .. .. ...",
        "--- .. .. C30 | --- .. 40 ... | --- .. .. 600 | --- .. .. ...",
    });
    score(b, {
        // global volume and its slide, heard on every channel
        "C-4 01 40 ... | E-4 02 40 ... | G-4 02 40 ... | --- .. .. G20",
        "",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. H02",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. H00",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. H30",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. H00",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. G40",
        "C-4 01 .. ... | --- .. .. ... | --- .. .. ... | --- .. .. ...",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. G60", // above 64
        "",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. H0F",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. H00",
        "--- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. G40",
        "",
        "",
        "",
    });
    // clang-format on
    add_instruments(b);
    return b.build();
}

std::vector<uint8_t> panning() {
    XmBuilder b;
    b.name("panning").channels(3).order({0});
    // clang-format off
    score(b, {
        // 8 and E8      volume column   both in a row
        "C-4 01 .. 800 | E-4 02 C0 ... | G-4 02 C8 8FF",
        "",
        "--- .. .. 8FF | --- .. CF ... | --- .. .. ...",
        "",
        "--- .. .. 880 | --- .. C8 ... | --- .. CF 800",
        "--- .. .. ... | --- .. D4 ... | --- .. .. ...",
        "--- .. .. E80 | --- .. D4 ... | --- .. .. ...",
        "--- .. .. E8F | --- .. D4 ... | --- .. .. ...",
        // P: slides that stop at the ends; the volume column's go on past them
        "--- .. .. P40 | --- .. E6 ... | --- .. .. P0F",
        "--- .. .. P00 | --- .. E6 ... | --- .. .. P00",
        "--- .. .. P00 | --- .. EF ... | --- .. .. P00",
        "--- .. .. P00 | --- .. EF ... | --- .. .. P00",
        "--- .. .. P0F | --- .. C0 ... | G-4 02 .. P80",
        "--- .. .. P00 | --- .. DF ... | --- .. .. P00",
        "--- .. .. P00 | --- .. .. ... | --- .. .. P00",
        "--- .. .. P00 | --- .. .. ... | --- .. .. P00",
    });
    // clang-format on
    add_instruments(b);
    return b.build();
}

} // namespace

void add_volume_songs(std::vector<Song>& out) {
    out.push_back({"volume",
                   "set volume, volume slides and their fine kinds, the volume column's volume "
                   "commands, tremolo and its waveforms, vibrato with volume slide, tremor, note "
                   "cut, global volume and its slide",
                   volume()});
    out.push_back({"panning",
                   "set panning (8, E8, volume column), panning slides of the effect column "
                   "(clamped) and of the volume column",
                   panning()});
}

} // namespace vex::songs
