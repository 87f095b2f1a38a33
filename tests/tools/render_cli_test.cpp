// xmtool render as a program: arguments and exit codes, the output formats, --stats and --trace
// against the offline interface.
#include "tests/tools/xmtool_cli.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

} // namespace
} // namespace vex
