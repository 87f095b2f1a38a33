// OXM: samples stored as Ogg Vorbis (their uncompressed size in 4 bytes, then the stream) are
// decoded at load; a stream that does not decode, or breaks off, fails the load with its reason
// instead of playing its compressed bytes as sound.
#include "tests/song/song_test.h"
#include "tests/songs/songs.h"
#include "tests/support/corpus.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace vex::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t TONE_FRAMES = 5512; // tests/data/tone.ogg: 0.25 s of 440 Hz at 22050, half scale

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A song whose one sample is the stream, behind a size prefix claiming `frames` 8-bit frames.
std::vector<uint8_t> oxm_song(std::vector<uint8_t> stream, uint32_t frames = TONE_FRAMES) {
    std::vector<int8_t> data(4);
    for (int i = 0; i < 4; ++i) data[i] = static_cast<int8_t>(frames >> (8 * i));
    data.insert(data.end(), stream.begin(), stream.end());
    XmBuilder b = one_pattern_song();
    b.instrument().sample(XmSample::deltas8(data).name("tone"));
    return b.build();
}

TEST_F(SongTest, OxmSamplesAreDecodedIntoTheirSound) {
    const std::vector<uint8_t> tone = read_file(VEX_TEST_DATA_DIR "/tone.ogg");
    ASSERT_FALSE(tone.empty());
    ASSERT_TRUE(load_memory(oxm_song(tone))) << loaded().failure.text;
    const Sample& s = *loaded_module().instruments[0].samples[0];
    ASSERT_EQ(s.length, TONE_FRAMES);
    // Lossy, but the tone: the error is small beside the signal.
    double signal = 0, error = 0;
    for (uint32_t i = 0; i < s.length; ++i) {
        const double expected = 16384 * std::sin(2 * M_PI * 440 * i / 22050.0);
        signal += expected * expected;
        error += (s.data[i] - expected) * (s.data[i] - expected);
    }
    EXPECT_GT(10 * std::log10(signal / error), 20.0);
}

TEST_F(SongTest, BrokenOxmStreamsAreRefusedWithTheirReason) {
    const std::vector<uint8_t> tone = read_file(VEX_TEST_DATA_DIR "/tone.ogg");
    ASSERT_GT(tone.size(), 600u);
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint32_t frames;
        const char* reason;
    };
    std::vector<uint8_t> cut(tone.begin(), tone.end() - 300); // the last audio pages
    std::vector<uint8_t> bad_setup = tone;
    for (size_t i = 200; i < 260; ++i) bad_setup[i] ^= 0x5A; // inside the codebooks
    // The comment header's vendor length, right after the identification page, claiming 4 GiB:
    // the decoder would allocate its length + 1, wrapped to nothing, and write past it.
    std::vector<uint8_t> huge_vendor = tone;
    size_t second = 27 + tone[26];
    for (size_t k = 0; k < tone[26]; ++k) second += tone[27 + k];
    const size_t comments = second + 27 + tone[second + 26];
    for (size_t k = 7; k < 11; ++k) huge_vendor[comments + k] = 0xFF;
    // The comment packet ended by its segment inside the first comment's length, zeros after it
    // in the page: read from the page the length is 0, but the decoder reads on past the packet's
    // end, takes a negative length and writes through it. The page's first segment (68 bytes,
    // the whole comment packet) split into a packet of 20 and 48 bytes of nothing.
    ASSERT_EQ(tone[second + 27], 68);
    std::vector<uint8_t> cut_comment(tone.begin(), tone.begin() + second + 27);
    cut_comment[second + 26]++; // one segment more
    cut_comment.insert(cut_comment.end(), {20, 48});
    cut_comment.insert(cut_comment.end(), tone.begin() + second + 28, tone.begin() + comments);
    const std::string packet("\3vorbis\4\0\0\0test\1\0\0\0\0", 20); // 1 comment, length 0..
    cut_comment.insert(cut_comment.end(), packet.begin(), packet.end());
    cut_comment.resize(cut_comment.size() + 48);
    cut_comment.insert(cut_comment.end(), tone.begin() + comments + 68, tone.end());
    // Codebook 25 of the setup, the first with a lookup table: its dimension count (16 bits from
    // bit 2 of byte 1374) made 65535, so that sizing the table takes a power far past int.
    std::vector<uint8_t> huge_dimensions = tone;
    huge_dimensions[1374] |= 0xEC;
    huge_dimensions[1375] |= 0xFF;
    huge_dimensions[1376] |= 0x03;
    std::vector<uint8_t> not_vorbis = {'O', 'g', 'g', 'S'};
    not_vorbis.resize(200, 7);
    const Case cases[] = {
        {"cut short", cut, TONE_FRAMES, "Ogg Vorbis"},
        {"claims more than it holds", tone, 2 * TONE_FRAMES, "the Ogg Vorbis stream ends early"},
        {"a broken setup", bad_setup, TONE_FRAMES, "does not decode"},
        {"pages of nothing", not_vorbis, TONE_FRAMES, "does not decode"},
        {"a vendor string of 4 GiB", huge_vendor, TONE_FRAMES, "broken Vorbis comments"},
        {"a comment's length cut by its packet", cut_comment, TONE_FRAMES,
         "broken Vorbis comments"},
        {"a codebook of 65535 dimensions", huge_dimensions, TONE_FRAMES, "does not decode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load_memory(oxm_song(c.stream, c.frames)));
        EXPECT_EQ(loaded().failure.code, VEX_ERROR_VORBIS);
        EXPECT_NE(std::string(loaded().failure.text).find(c.reason), std::string::npos)
            << loaded().failure.text;
    }
}

// OXM files: the repository's and the corpus's, those whose samples decode play, the broken ones
// either fail with the decoder's reason or, where their headers name no sample, load without
// sound to decode.
TEST_F(SongTest, OxmFilesDecodeOrAreRefused) {
    struct Case {
        std::string file;
        std::vector<uint8_t> bytes;
        int code;
    };
    std::vector<Case> cases;
    for (const songs::Song& s : songs::all())
        if (s.oxm) cases.push_back({s.file_name(), s.bytes, s.refusal});
    ASSERT_FALSE(cases.empty());
    const fs::path corpus = VEX_CORPUS_DIR;
    if (corpus_present(corpus)) {
        const std::pair<const char*, int> corpus_cases[] = {
            {"beep.oxm", VEX_OK},
            {"beep2.oxm", VEX_OK},
            {"stereo.oxm", VEX_OK},
            {"jerry-boleti.oxm", VEX_OK},
            {"f_load_xm_vorbis_crash3.oxm", VEX_ERROR_VORBIS},
            {"f_load_xm_vorbis_crash4.oxm", VEX_ERROR_VORBIS},
            {"f_load_xm_vorbis_truncated2.oxm", VEX_ERROR_VORBIS},
        };
        for (const auto& [file, code] : corpus_cases)
            cases.push_back({file, read_file(corpus / file), code});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_FALSE(c.bytes.empty());
        load_memory(c.bytes);
        EXPECT_EQ(loaded().failure.code, c.code) << loaded().failure.text;
    }
}

} // namespace
} // namespace vex::test
