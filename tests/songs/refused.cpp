// Files the loader turns away: one of each kind, each with the error it is refused with. Each is
// a small good song with one thing wrong, so that the one thing is what the loader finds.
#include "tests/songs/parts.h"
#include "tests/songs/score.h"

#include <vexomarin/player.h>

#include <functional>
#include <string>

namespace vex::songs {
namespace {

// Gives the base that the broken songs start from: one pattern of four rows, one order and one
// instrument. It returns a fresh builder each time, so no edit leaks into another case.
XmBuilder good_song() {
    XmBuilder b;
    b.channels(4).order({0});
    score(b, {"C-4 01 .. ...", "", "", ""});
    b.instrument().sample(XmSample::pcm8(wave8(Wave::square, 1)).loop_forward(0, 32));
    return b;
}

// Applies the edit last, just before the build, so it can override what the good song set, such as
// the channel count, or add behind it: a new pattern gets index 1.
std::vector<uint8_t> broken(const std::function<void(XmBuilder&)>& edit) {
    XmBuilder b = good_song();
    edit(b);
    return b.build();
}

// Puts the OXM sample in a second instrument behind the good one. The frame count is passed on as
// given and not measured from the stream, so a caller can claim a wrong length.
std::vector<uint8_t> oxm(std::vector<uint8_t> stream, uint32_t frames) {
    XmBuilder b = good_song();
    b.instrument().sample(oxm_sample(stream, frames));
    return b.build();
}

} // namespace

void add_refused_songs(std::vector<Song>& out) {
    // Takes the expected error beside the bytes, and prefixes the name so that the entries stand
    // apart from playable songs.
    const auto add = [&out](const char* name, const char* what, std::vector<uint8_t> bytes,
                            int error, bool is_oxm = false) {
        out.push_back({std::string("refused_") + name, what, std::move(bytes), error, is_oxm});
    };
    const std::string text = "Not a module: a few lines of text where the header would be.\n";
    add("text", "text: with no XM header, whatever check it fails, it is no module",
        std::vector<uint8_t>(text.begin(), text.end()), VEX_ERROR_NOT_XM);
    add("empty", "an empty file", {}, VEX_ERROR_NOT_XM);
    add("no_patterns", "a pattern count of 0", broken([](XmBuilder& b) { b.pattern_count(0); }),
        VEX_ERROR_NO_PATTERNS);
    add("song_length", "a song length of 257 orders",
        broken([](XmBuilder& b) { b.song_length(257); }), VEX_ERROR_SONG_LENGTH);
    add("channels", "65 channels", broken([](XmBuilder& b) { b.channels(65); }),
        VEX_ERROR_CHANNELS);
    // Only the row count is overridden: the pattern is made with 4 rows and then claims 257. The
    // order list is extended to name it, so the pattern is in use.
    add("rows", "a pattern of 257 rows", broken([](XmBuilder& b) {
            b.pattern(4).row_count(257).cell(0, 0, {.note = 49, .instrument = 1});
            b.order({0, 1});
        }),
        VEX_ERROR_PATTERN_ROWS);
    add("samples", "an instrument of 17 samples",
        broken([](XmBuilder& b) { b.instrument().sample_count(17); }), VEX_ERROR_SAMPLE_COUNT);
    add("sample_header", "sample headers of 41 bytes", broken([](XmBuilder& b) {
            b.instrument().sample_header_size(41).sample(XmSample::square8(16));
        }),
        VEX_ERROR_SAMPLE_HEADER);
    add("sample_length", "a sample header claiming 4194304 frames, in a file of 1 KB",
        broken([](XmBuilder& b) { b.instrument().sample(XmSample::header_only(4194304)); }),
        VEX_ERROR_SAMPLE_LENGTH);
    add("too_large",
        "16 sample headers claiming 16 MiB each: more than a song's 256 MiB, before any is "
        "allocated",
        broken([](XmBuilder& b) {
            // The reference is kept because a further call to instrument() would add another one;
            // all 16 samples belong to this one.
            XmInstrument& ins = b.instrument();
            // 0x01000000 bytes are 16 MiB, so these headers alone claim 16 x 16 = 256 MiB, and the
            // good song's own sample comes on top.
            for (int j = 0; j < 16; ++j)
                ins.sample(XmSample::header_only(0).length_bytes(0x01000000));
        }),
        VEX_ERROR_TOO_LARGE);
    std::vector<uint8_t> broken_setup = tone_ogg();
    // XOR with a nonzero mask changes each of the 60 bytes, whatever it held. The stream must be
    // at least 260 bytes long.
    for (size_t i = 200; i < 260; ++i) broken_setup[i] ^= 0x5A; // inside the codebooks
    // The claimed length is the true one here, so the damaged setup is the only thing wrong.
    add("oxm_setup", "an OXM file whose Vorbis setup does not decode",
        oxm(broken_setup, TONE_FRAMES), VEX_ERROR_VORBIS, true);
    // The stream is intact but holds 5512 frames where 11024 are claimed.
    add("oxm_ends_early", "an OXM file whose Vorbis stream ends before the length it claims",
        oxm(tone_ogg(), 2 * TONE_FRAMES), VEX_ERROR_VORBIS, true);
}

} // namespace vex::songs
