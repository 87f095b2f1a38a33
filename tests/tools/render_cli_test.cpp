// xmtool render as a program: arguments and exit codes, the output formats, --stats and --trace
// against the offline interface, --rate, --float and --start against the player's handles.
#include "tests/tools/xmtool_cli.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>
#include <vexomarin/player.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vex {
namespace {

class RenderCli : public XmtoolCli {};

// Two channels, speed 2: rows 0 and 1 play 4 ticks of 960 frames, 3.75 blocks; row 2 is last.
XmBuilder short_song() {
    XmBuilder b;
    b.channels(2).speed(2).bpm(125).order({0});
    b.pattern(3).cell(0, 0, {.note = 49, .instrument = 1});
    b.instrument().sample(XmSample::square16(100).loop_forward(0, 100));
    return b;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(RenderCli, BadArgumentsWriteNothing) {
    const std::string in = write("song.xm", short_song().build());
    const std::string out = path("out.wav");
    const std::string cases[] = {
        "render",
        "render " + in,
        "render --bogus " + in + " " + out,
        "render --blocks 0 " + in + " " + out,
        "render --blocks 5 --seconds 1 " + in + " " + out,
        "render --seconds -1 " + in + " " + out,
        "render --volume loud " + in + " " + out,
        "render --stats",
        "render " + in + " " + path("out.mp3"),
        "render --format wav " + in + " -",
        "render --stats " + out + " " + in + " " + out,
        "render -o " + path("d") + " --trace " + path("t") + " " + in,
        "render --rate 7999 " + in + " " + out,
        "render --rate 192001 " + in + " " + out,
        "render --rate 44.1 " + in + " " + out,
        "render --start -1 " + in + " " + out,
        "render --start 1:5 " + in + " " + out, // m:ss, two digits of seconds
        "render --start 1:60 " + in + " " + out,
        "render --start 0:1:00 " + in + " " + out,
        "render --start 6000:00.001 " + in + " " + out,
        "render --start 1.5s " + in + " " + out,
        "render --float " + in + " " + path("out.flac"), // FLAC holds integers only
        "render --float -f ogg " + in + " " + out,       // and Vorbis no sample type
        "render --float -f flac -o " + path("d") + " " + in,
    };
    for (const std::string& args : cases) {
        std::string err;
        EXPECT_EQ(xmtool(args, &err), 2) << args;
        EXPECT_NE(err.find("Try 'xmtool render --help'"), std::string::npos) << args << err;
        EXPECT_FALSE(fs::exists(out)) << args;
    }
    EXPECT_EQ(xmtool("render --help >" + path("help.txt")), 0);
    EXPECT_NE(read_text(path("help.txt")).find("--trace FILE"), std::string::npos);
}

TEST_F(RenderCli, FailedLoadWritesNothing) {
    XmBuilder broken = short_song();
    broken.truncate(50);
    const std::string in = write("broken.xm", broken.build());
    std::string err;
    EXPECT_EQ(xmtool("render --stats " + path("s.txt") + " " + in + " " + path("out.wav"), &err),
              1);
    EXPECT_NE(err.find("broken.xm"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path("out.wav")));
    EXPECT_FALSE(fs::exists(path("s.txt")));
}

TEST_F(RenderCli, OutputsHoldExactlyTheOfflineBlocksAndTheirStatistics) {
    const std::vector<uint8_t> song = short_song().build();
    const std::string in = write("song.xm", song);

    // The reference: the same song through the offline interface.
    std::vector<uint8_t> pcm;
    std::vector<MusicBlockInfo> infos;
    ASSERT_EQ(music_render_open(song.data(), static_cast<uint32_t>(song.size()),
                                SOURCE_MEMORY | MUSIC_NO_LOOP, 25),
              1);
    uint8_t block[MUSIC_RENDER_BLOCK_BYTES];
    MusicBlockInfo info;
    while (music_render_block(block, &info)) {
        pcm.insert(pcm.end(), block, block + sizeof block);
        infos.push_back(info);
    }
    ASSERT_EQ(infos.size(), 3u); // the fourth block, in which the end came, is not output

    ASSERT_EQ(
        xmtool("render --no-loop --stats " + path("s.txt") + " " + in + " " + path("out.wav")), 0);
    ASSERT_EQ(xmtool("render --no-loop " + in + " " + path("out.raw")), 0);
    ASSERT_EQ(xmtool("render --no-loop " + in + " - >" + path("stdout.raw")), 0);

    const std::vector<uint8_t> wav = read_bytes(path("out.wav"));
    ASSERT_EQ(wav.size(), 44 + pcm.size());
    auto u32 = [&](size_t at) {
        return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 |
               uint32_t(wav[at + 3]) << 24;
    };
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(u32(4), 36 + pcm.size());
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32(20), 0x00020001u); // PCM, 2 channels
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(28), 192000u);
    EXPECT_EQ(u32(32), 0x00100004u); // 4 bytes per frame, 16 bits
    EXPECT_EQ(u32(40), pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
    EXPECT_EQ(read_bytes(path("out.raw")), pcm);
    EXPECT_EQ(read_bytes(path("stdout.raw")), pcm);

    const std::vector<std::string> stats = lines(read_text(path("s.txt")));
    ASSERT_EQ(stats.size(), infos.size());
    for (size_t i = 0; i < stats.size(); ++i) {
        const MusicBlockInfo& b = infos[i];
        EXPECT_EQ(stats[i], std::to_string(i) + " " + std::to_string(b.position >> 16) + " " +
                                std::to_string(b.position & 0xFFFF) + " " +
                                std::to_string(b.levels >> 16) + " " +
                                std::to_string(b.levels & 0xFFFF) + " " +
                                std::to_string(b.play_time_ms));
    }
    EXPECT_EQ(stats[0].substr(0, 6), "0 0 0 ");
    // "-" is standard output, not a file of that name.
    ASSERT_EQ(
        xmtool("render --no-loop --stats - " + in + " " + path("o2.raw") + " >" + path("s2.txt")),
        0);
    EXPECT_EQ(read_text(path("s2.txt")), read_text(path("s.txt")));
    EXPECT_FALSE(fs::exists("-"));
    EXPECT_EQ(stats[2].substr(0, 6), "2 0 1 "); // row 1 at the end of the third block

    // By default one pass: the last row too, cut where the song would start again.
    ASSERT_EQ(music_render_open(song.data(), static_cast<uint32_t>(song.size()),
                                SOURCE_MEMORY | MUSIC_ONE_PASS, 25),
              1);
    std::vector<uint8_t> pass;
    while (music_render_block(block, &info))
        pass.insert(pass.end(), block, block + info.frames * 4);
    ASSERT_GT(pass.size(), pcm.size());
    ASSERT_EQ(xmtool("render " + in + " " + path("pass.wav")), 0);
    const std::vector<uint8_t> pass_wav = read_bytes(path("pass.wav"));
    ASSERT_EQ(pass_wav.size(), 44 + pass.size());
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), pass_wav.begin() + 44));
}

// At any rate and from any start: a line of statistics per block written, the trace from the
// row landed on (row 1 of the 40 ms rows, for a start at 50 ms).
TEST_F(RenderCli, StatsAndTraceFollowAnyRateAndStart) {
    const std::string in = write("song.xm", short_song().build());
    ASSERT_EQ(xmtool("render --rate 44100 --start 0.05 --stats " + path("s.txt") + " --trace " +
                     path("t.txt") + " " + in + " " + path("out.raw")),
              0);
    const size_t frames = read_bytes(path("out.raw")).size() / 4;
    EXPECT_EQ(frames, 2 * 1764u); // rows 1 and 2 at 44100
    EXPECT_EQ(lines(read_text(path("s.txt"))).size(), (frames + 1023) / 1024);
    const std::vector<std::string> trace = lines(read_text(path("t.txt")));
    ASSERT_EQ(trace.size(), 2u * 2 * 2); // two rows of two ticks, two channels
    EXPECT_EQ(trace[0].substr(0, 8), "0 1 0 0 ");
}

TEST_F(RenderCli, TraceHasALinePerChannelAndTickIncludingTheUnheardLastRow) {
    const std::string in = write("song.xm", short_song().build());
    ASSERT_EQ(
        xmtool("render --no-loop --trace " + path("t.txt") + " " + in + " " + path("out.raw")), 0);
    const std::vector<std::string> trace = lines(read_text(path("t.txt")));
    // Rows 0 and 1 with two ticks each, and the row tick of row 2, which ends the song.
    ASSERT_EQ(trace.size(), 2u * (2 + 2 + 1));
    EXPECT_EQ(trace[0], "0 0 0 0 4608 0 64 0 128 127 128 000000002c9a485c");
    EXPECT_EQ(trace[1], "0 0 0 1 0 0 0 0 0 0 0 0000000000369d03"); // 40 Hz: no period yet
    EXPECT_EQ(trace[2].substr(0, 8), "0 0 1 0 ");
    EXPECT_EQ(trace.back().substr(0, 8), "0 2 0 1 ");
}

// A pattern stored empty processes nothing, but its rows are played and the note goes on
// sounding through them: every tick still has a line per channel, the note's period still there.
TEST_F(RenderCli, TraceGoesOnThroughAPatternStoredEmpty) {
    XmBuilder b;
    b.channels(2).speed(2).bpm(125).order({0, 1});
    b.pattern(1).cell(0, 0, {.note = 49, .instrument = 1});
    b.pattern(3).empty();
    b.instrument().sample(XmSample::square16(100).loop_forward(0, 100));
    const std::string in = write("song.xm", b.build());
    ASSERT_EQ(xmtool("render --trace " + path("t.txt") + " " + in + " " + path("out.raw")), 0);
    const std::vector<std::string> trace = lines(read_text(path("t.txt")));
    // One pass: row 0 of order 0 and the three empty rows of order 1, two ticks each.
    ASSERT_EQ(trace.size(), 2u * 2 * (1 + 3));
    auto field = [](const std::string& line, int n) {
        std::istringstream in(line);
        std::string f;
        for (int i = 0; i <= n; ++i) in >> f;
        return f;
    };
    for (size_t i = 4; i < trace.size(); ++i) {
        EXPECT_EQ(field(trace[i], 0), "1") << trace[i];               // order 1
        EXPECT_EQ(field(trace[i], 3), i % 2 ? "1" : "0") << trace[i]; // channel
        if (i % 2 == 0) {
            EXPECT_EQ(field(trace[i], 4), "4608") << trace[i]; // the note's period
        }
    }
    EXPECT_EQ(trace.back().substr(0, 8), "1 2 1 1 ");
}

TEST_F(RenderCli, LengthAndVolumeOptions) {
    const std::string in = write("song.xm", short_song().build());
    struct Case {
        std::string options;
        size_t bytes;
    };
    constexpr size_t BLOCK = MUSIC_RENDER_BLOCK_BYTES;
    const Case cases[] = {
        {"--loop --blocks 10", 10 * BLOCK},
        {"--loop --seconds 1", 47 * BLOCK}, // 48000 frames, rounded up to whole blocks
        {"--blocks 2", 2 * BLOCK},
        {"--no-loop --blocks 2", 2 * BLOCK},
        {"--no-loop --blocks 100", 3 * BLOCK}, // the song ends first, its last row unheard
        {"--blocks 100", 3 * 2 * 960 * 4},     // one pass: three rows of two ticks
    };
    for (const Case& c : cases) {
        ASSERT_EQ(xmtool("render " + c.options + " " + in + " " + path("o.raw")), 0) << c.options;
        EXPECT_EQ(fs::file_size(path("o.raw")), c.bytes) << c.options;
    }
    EXPECT_EQ(xmtool("render --loop --no-loop " + in + " " + path("o.raw")), 2);
    ASSERT_EQ(xmtool("render --no-loop --volume 0 " + in + " " + path("quiet.raw")), 0);
    const std::vector<uint8_t> quiet = read_bytes(path("quiet.raw"));
    ASSERT_EQ(quiet.size(), 3 * MUSIC_RENDER_BLOCK_BYTES);
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 0), static_cast<long>(quiet.size()));
}

// The player's own stream of the song at rate, one pass, 16-bit.
std::vector<int16_t> player_stream(const std::vector<uint8_t>& song, uint32_t rate) {
    std::vector<int16_t> pcm;
    VexSong* s = nullptr;
    VexPlayer* p = nullptr;
    if (vex_song_load(song.data(), song.size(), &s) == VEX_OK &&
        vex_player_create(s, rate, VEX_PLAY_ONE_PASS, &p) == VEX_OK) {
        int16_t piece[2 * 1000];
        for (size_t n; (n = vex_player_render_s16(p, piece, 1000)) > 0;)
            pcm.insert(pcm.end(), piece, piece + 2 * n);
    }
    vex_player_free(p);
    vex_song_free(s);
    return pcm;
}

// A sound file's samples as floats (16-bit ones divided by 32768) and its rate and sample type;
// raw PCM as the case says it is, with no rate.
std::vector<float> samples_of(const std::string& file, bool raw_floats, SF_INFO& info) {
    info = {};
    std::vector<float> samples;
    if (file.ends_with(".raw")) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        if (raw_floats) {
            samples.resize(bytes.size() / sizeof(float));
            std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        }
        for (size_t i = 0; !raw_floats && i + 1 < bytes.size(); i += 2)
            samples.push_back(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8) / 32768.0f);
        return samples;
    }
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f) return samples;
    samples.resize(size_t(info.frames) * 2);
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | b.at(at + i);
    return v;
}

// Each output against the player's stream at its rate from the frame where it starts: --rate
// mixes at that rate and says so in the header, --float is the 16-bit stream divided by 32768,
// and --start begins at the start of the row playing then.
TEST_F(RenderCli, RateFloatAndStartRenderThePlayersStream) {
    const std::vector<uint8_t> song = short_song().build();
    const std::string in = write("song.xm", song);
    struct Case {
        std::string options;
        std::string out; // its extension names the format
        uint32_t rate;
        bool floats;
        size_t from; // the stream's first frame in the output
    };
    const Case cases[] = {
        {"--rate 8000", "a.wav", 8000, false, 0},
        {"--rate=22050", "b.aiff", 22050, false, 0},
        {"--rate 192000", "c.raw", 192000, false, 0},
        {"--float", "d.wav", 48000, true, 0},
        {"--float --rate 44100", "e.aiff", 44100, true, 0},
        {"--float --stats " + path("s.txt"), "f.raw", 48000, true, 0}, // the block renderer's
        // Rows of two ticks of rate / 50 frames: row 1 plays from 0.04 s to 0.08 s.
        {"--start 0.079", "g.wav", 48000, false, 1920},
        {"--start 0:00.05 --rate 44100 --float", "h.wav", 44100, true, 1764},
        {"--start 0.119", "i.wav", 48000, false, 3840}, // the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(xmtool("render " + c.options + " " + in + " " + path(c.out)), 0);
        SF_INFO info;
        const std::vector<float> samples = samples_of(path(c.out), c.floats, info);
        const std::vector<int16_t> stream = player_stream(song, c.rate);
        ASSERT_EQ(stream.size(),
                  3 * 2 * c.rate / 50 * 2); // three rows: the length follows the rate
        std::vector<float> expected;
        for (size_t i = 2 * c.from; i < stream.size(); ++i)
            expected.push_back(stream[i] / 32768.0f);
        EXPECT_EQ(samples, expected);
        if (c.out.ends_with(".raw")) continue;
        EXPECT_EQ(info.samplerate, int(c.rate));
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.floats ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
        if (!c.out.ends_with(".wav")) continue;
        // IEEE float is a format other than PCM: an 18-byte fmt chunk and a frame count in "fact".
        const std::vector<uint8_t> wav = read_bytes(path(c.out));
        const uint32_t frame_bytes = c.floats ? 8 : 4;
        EXPECT_EQ(le(wav, 16, 4), c.floats ? 18u : 16u);
        EXPECT_EQ(le(wav, 20, 2), c.floats ? 3u : 1u);
        EXPECT_EQ(le(wav, 24, 4), c.rate);
        EXPECT_EQ(le(wav, 28, 4), c.rate * frame_bytes);
        EXPECT_EQ(le(wav, 32, 2), frame_bytes);
        if (c.floats) {
            EXPECT_EQ(std::string(wav.begin() + 38, wav.begin() + 42), "fact");
            EXPECT_EQ(le(wav, 46, 4), expected.size() / 2);
        }
    }
}

// A start at or past the end renders nothing: an error that says so and no file, which an empty
// one would pass for a render of. A looping song is followed round its loop instead.
TEST_F(RenderCli, StartAtOrPastTheEndFailsAndWritesNothing) {
    const std::string in = write("song.xm", short_song().build());
    struct Case {
        std::string options;
        int code;
        std::string err;
    };
    const std::string past = "is at or past the end of the song";
    const Case cases[] = {
        {"--start 1:00", 1, "--start 1:00.000 " + past + " (0:00.120 long): nothing to render"},
        {"--start 0.12", 1, "--start 0:00.120 " + past + " (0:00.120 long)"},
        // Without a loop the song ends as its last row begins, at 0.08 s.
        {"--no-loop --start 0.08", 1, "--start 0:00.080 " + past + ": nothing to render"},
        {"--no-loop --start 0.079", 0, ""},
        {"--loop --blocks 1 --start 1:00", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string err;
        EXPECT_EQ(xmtool("render " + c.options + " " + in + " " + path("o.wav"), &err), c.code);
        EXPECT_EQ(fs::exists(path("o.wav")), c.code == 0);
        if (c.code) {
            EXPECT_NE(err.find("xmtool render: " + in + ": " + c.err), std::string::npos) << err;
        }
        fs::remove(path("o.wav"));
    }
}

} // namespace
} // namespace vex
