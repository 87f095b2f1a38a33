// Writes the browser tests' own songs into a directory: short ones, so that the tests of a song's
// end, of looping and of the playlist wait seconds, not minutes, and need no corpus.
//   make_web_songs DIR        writes DIR/short_a.xm (3.84 s, two orders) and DIR/short_b.xm
#include "xmbuild/xm_builder.h"

#include <cstdio>
#include <string>

namespace {

// Two channels, a looped square wave, a note every four rows of each 16-row pattern.
vex::XmBuilder short_song(const char* title, std::vector<uint8_t> orders, uint8_t first_note) {
    vex::XmBuilder b;
    b.name(title).channels(2).speed(6).bpm(125).order(std::move(orders));
    for (int p = 0; p < 2; p++) {
        auto& pattern = b.pattern(16);
        for (uint32_t row = 0; row < 16; row += 4) {
            const auto note = uint8_t(first_note + p * 5 + row / 4);
            pattern.cell(row, 0, {.note = note, .instrument = 1});
            pattern.cell(row + 2, 1,
                         {.note = uint8_t(note + 12), .instrument = 1, .volume_column = 0x30});
        }
    }
    b.instrument()
        .name("square lead")
        .sample(vex::XmSample::square8(64).loop_forward(0, 64).volume(40).name("square wave"));
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_web_songs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = short_song("web test a", {0, 1}, 49).save(dir + "/short_a.xm") &&
                    short_song("web test b", {1}, 37).save(dir + "/short_b.xm");
    if (!ok) std::fprintf(stderr, "make_web_songs: cannot write to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
