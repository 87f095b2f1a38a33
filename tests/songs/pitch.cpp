// Pitch: every effect that moves a note's period, played once with linear frequencies and once
// with Amiga periods (the same score: the two modes differ in every step).
#include "tests/songs/parts.h"
#include "tests/songs/score.h"

namespace vex::songs {
namespace {

// Builds one song of two 16-row patterns in which each channel works through its own group of
// effects, so a fault heard in one channel points to that group. The flag argument is the only
// thing besides the name that differs between the two calls.
std::vector<uint8_t> pitch(bool linear) {
    XmBuilder b;
    // Bit 0 of the XM header flags selects linear frequencies; 0 leaves Amiga periods.
    b.name(linear ? "pitch, linear" : "pitch, Amiga").channels(4).flags(linear ? 1 : 0);
    // The two scores below become patterns 0 and 1 and are played in that order. Channel state
    // carries over: the square vibrato set by E42 in pattern 0 holds until E44 in pattern 1
    // replaces it.
    b.order({0, 1});
    // clang-format off
    score(b, {
        // arpeggio      porta 1 2       tone porta      vibrato
        "C-4 01 .. 037 | C-5 01 .. 110 | C-4 02 .. ... | A-4 02 .. 448",
        "--- .. .. 037 | --- .. .. 100 | --- .. .. ... | --- .. .. 400",
        "--- .. .. 037 | --- .. .. 100 | G-4 .. .. 308 | --- .. .. 400",
        "--- .. .. 037 | --- .. .. 100 | --- .. .. 300 | --- .. .. 400",
        "--- .. .. 047 | --- .. .. 210 | --- .. .. 300 | --- .. .. E41", // ramp
        "--- .. .. 047 | --- .. .. 200 | --- .. .. 300 | --- .. .. 400",
        "--- .. .. 047 | --- .. .. 200 | --- .. .. ... | --- .. .. 400",
        "--- .. .. 047 | --- .. .. 200 | --- .. .. ... | --- .. .. 400",
        // fine, then extra fine portamento; 5: tone portamento and volume slide
        "A-3 01 .. 0C7 | --- .. .. E12 | C-4 .. .. 502 | --- .. .. E42", // square
        "--- .. .. 0C7 | --- .. .. E10 | --- .. .. 500 | --- .. .. 4A4",
        "--- .. .. 0C7 | --- .. .. E23 | --- .. .. 500 | --- .. .. 400",
        "--- .. .. 000 | --- .. .. E20 | --- .. .. 500 | --- .. .. 400",
        // the volume column's tone portamento, vibrato speed and depth
        "--- .. .. 03C | --- .. .. X14 | E-4 .. F8 ... | --- .. A6 ...",
        "--- .. .. 03C | --- .. .. X10 | --- .. F0 ... | --- .. B8 ...",
        "--- .. .. 03C | --- .. .. X28 | --- .. F0 ... | --- .. B8 ...",
        "--- .. .. 03C | --- .. .. X20 | --- .. F0 ... | --- .. B4 ...",
    });
    // A parameter of 00 repeats the last one given, so 1FF followed by rows of 100 keeps sliding
    // up at FF, and 2FF does the same downward from row 8. Glissando is on from E31 until E30 in
    // row 8, so slide 304 moves in semitones and 306 smoothly. E44 lets the A-4 in row 4 go on
    // from the running vibrato; after E40 the G-4 in row 12 restarts it.
    score(b, {
        // finetune      to the ends     glissando       vibrato kept
        "C-4 01 .. E5F | C-7 01 .. 1FF | C-4 02 .. E31 | A-4 02 .. E44", // no retrigger
        "--- .. .. ... | --- .. .. 100 | C-5 .. .. 304 | --- .. .. 468",
        "--- .. .. ... | --- .. .. 100 | --- .. .. 300 | --- .. .. 400",
        "--- .. .. ... | --- .. .. 100 | --- .. .. 300 | --- .. .. 400",
        "C-4 01 .. E51 | --- .. .. 100 | --- .. .. 300 | A-4 02 .. 400",
        "--- .. .. ... | --- .. .. 100 | --- .. .. 300 | --- .. .. 400",
        "--- .. .. ... | --- .. .. 100 | --- .. .. 300 | --- .. .. 400",
        "--- .. .. ... | --- .. .. 100 | --- .. .. 300 | --- .. .. 400",
        "C-4 01 .. E58 | C-1 01 .. 2FF | --- .. .. E30 | --- .. .. E40",
        "--- .. .. ... | --- .. .. 200 | C-4 .. .. 306 | G-4 02 .. 468",
        "--- .. .. ... | --- .. .. 200 | --- .. .. 300 | --- .. .. 400",
        "--- .. .. ... | --- .. .. 200 | --- .. .. 300 | --- .. .. 400",
        "C-4 .. .. ... | --- .. .. 200 | --- .. .. 300 | G-4 02 .. 400",
        "--- .. .. ... | --- .. .. 200 | --- .. .. 300 | --- .. .. 400",
        "--- .. .. ... | --- .. .. 200 | --- .. .. 300 | --- .. .. 400",
        "--- .. .. ... | --- .. .. 200 | --- .. .. 300 | --- .. .. 400",
    });
    // clang-format on
    b.instrument().name("sine").sample(
        XmSample::pcm8(wave8(Wave::sine, 2)).loop_forward(0, 64).name("sine"));
    // Instruments are numbered in the order they are added, so this one is 02 in the scores and
    // must stay second. It is 16-bit where the sine is 8-bit, and its loop keeps notes sounding
    // through the long slides.
    b.instrument()
        .name("triangle")
        .sample(XmSample::pcm16(wave16(Wave::triangle, 2)).loop_forward(0, 64).name("triangle"));
    return b.build();
}

} // namespace

void add_pitch_songs(std::vector<Song>& out) {
    // A plain C string, so each use below wraps it in std::string before + can join the ending to
    // it.
    const char* const WHAT = "arpeggio, portamento 1 2 3 5, vibrato and its waveforms, fine and "
                             "extra fine portamento, glissando, set finetune, volume column "
                             "vibrato and tone portamento";
    out.push_back({"pitch", std::string(WHAT) + "; linear frequencies", pitch(true)});
    out.push_back({"pitch_amiga", std::string(WHAT) + "; Amiga periods", pitch(false)});
}

} // namespace vex::songs
