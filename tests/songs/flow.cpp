// The song's course: speed and tempo, note and pattern delays, pattern loops on two channels, a
// break into the middle of a pattern, a jump and a break in one row, patterns of 16 and 32 rows,
// and an order naming a pattern the file lacks (a blank one).
#include "tests/songs/parts.h"
#include "tests/songs/score.h"

namespace vex::songs {
namespace {

std::vector<uint8_t> flow() {
    XmBuilder b;
    // Order 2 is jumped over; order 4 names pattern 3, which the file lacks. Restart: order 1.
    b.name("flow").channels(3).order({0, 1, 0, 2, 3}).restart(1);
    // clang-format off
    score(b, {
        "C-4 01 .. F03 | E-4 01 .. ... | --- .. .. E60", // speed 3; rows 0..3 three times
        "--- .. .. ... | G-4 01 .. ED2 | --- .. .. ...", // the note on tick 2
        "D-4 01 .. ... | --- .. .. ... | --- .. .. ...",
        "--- .. .. ... | --- .. .. ... | --- .. .. E62",
        "--- .. .. FA0 | C-5 01 .. ED0 | --- .. .. ...", // tempo 160
        "--- .. .. ... | E-5 01 .. ED7 | --- .. .. ...", // a delay past the row's ticks
        "G-4 01 .. EE2 | --- .. .. ... | --- .. .. ...", // the row three times as long
        "--- .. .. F20 | C-4 01 .. ... | --- .. .. ...", // tempo 32, the lowest
        "E-4 01 .. F7D | --- .. .. ... | --- .. .. ...", // tempo 125
        "",
        "--- .. .. ... | --- .. .. ... | --- .. .. D1A", // break to row 1 x 10 + 10 = 20
        "C-6 01 .. ... | --- .. .. ... | --- .. .. ...", // never heard
        "", "", "", "",
    });
    score(b, {
        "C-6 01 .. ... | --- .. .. ... | --- .. .. ...", // rows 0..19 are broken over
        "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        "C-4 01 .. ... | --- .. .. E60 | --- .. .. ...", // a loop on channel 1
        "--- .. .. ... | --- .. .. ... | --- .. .. E60", // and one inside it on channel 2
        "E-4 01 .. ... | --- .. .. ... | --- .. .. E61",
        "--- .. .. ... | --- .. .. E61 | --- .. .. ...",
        "G-4 01 .. B03 | --- .. .. D04 | --- .. .. ...", // order 3, row 4
        "C-6 01 .. ... | --- .. .. ... | --- .. .. ...", // never heard
        "", "", "", "", "", "",
    });
    score(b, {
        "C-6 01 .. ... | --- .. .. ... | --- .. .. ...", // rows 0..3 are jumped over
        "", "", "",
        "E-4 01 .. F02 | C-4 01 .. ... | --- .. .. ...", // speed 2
        "",
        "--- .. .. ... | --- .. .. EE2 | G-4 01 .. ED1", // a note delay in a delayed row
        "",
        "--- .. .. E60 | --- .. .. ... | --- .. .. ...",
        "C-5 01 .. ... | --- .. .. EE1 | --- .. .. ...", // a pattern delay in a loop
        "--- .. .. E61 | --- .. .. ... | --- .. .. ...",
        "",
        "--- .. .. F01 | --- .. .. ... | --- .. .. D00", // speed 1, on to the blank pattern
        "C-6 01 .. ... | --- .. .. ... | --- .. .. ...", // never heard
        "", "",
    });
    // clang-format on
    b.instrument()
        .name("triangle")
        .fadeout(1024)
        .sample(XmSample::pcm8(wave8(Wave::triangle, 2)).loop_forward(0, 64).name("triangle"));
    return b.build();
}

} // namespace

void add_flow_songs(std::vector<Song>& out) {
    out.push_back({"flow",
                   "speed and tempo, note delays (ED), pattern delays (EE), pattern loops (E6) on "
                   "two channels, pattern breaks (D), a jump (B) with a break, a missing pattern",
                   flow()});
}

} // namespace vex::songs
