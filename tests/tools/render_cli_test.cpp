// xmtool render as a program: arguments and exit codes, the output formats, --stats and --trace
// against the offline interface, and the corpus rendered without a crash.
#include "tests/support/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vex {
namespace {

namespace fs = std::filesystem;

class RenderCli : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vex_render_cli_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

    // Runs xmtool with the arguments; the exit code, or -1 when it did not exit normally.
    int xmtool(const std::string& args, std::string* err = nullptr) const {
        const std::string err_path = path("stderr.txt");
        const std::string command = std::string(VEX_BIN_DIR) + "/xmtool " + args + " 2>" + err_path;
        const int raw = std::system(command.c_str());
        if (err) *err = read_text(err_path);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    static std::string read_text(const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::vector<uint8_t> read_bytes(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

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

TEST_F(RenderCli, BadArgumentsGiveUsageAndExitCode2) {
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
    };
    for (const std::string& args : cases) {
        std::string err;
        EXPECT_EQ(xmtool(args, &err), 2) << args;
        EXPECT_NE(err.find("usage: xmtool render"), std::string::npos) << args;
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

    ASSERT_EQ(xmtool("render --stats " + path("s.txt") + " " + in + " " + path("out.wav")), 0);
    ASSERT_EQ(xmtool("render " + in + " " + path("out.raw")), 0);
    ASSERT_EQ(xmtool("render " + in + " - >" + path("stdout.raw")), 0);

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
    EXPECT_EQ(stats[2].substr(0, 6), "2 0 1 "); // row 1 at the end of the third block
}

TEST_F(RenderCli, TraceHasALinePerChannelAndTickIncludingTheUnheardLastRow) {
    const std::string in = write("song.xm", short_song().build());
    ASSERT_EQ(xmtool("render --trace " + path("t.txt") + " " + in + " " + path("out.raw")), 0);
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
        size_t blocks;
    };
    const Case cases[] = {
        {"--loop --blocks 10", 10},
        {"--loop --seconds 1", 47}, // 48000 frames, rounded up to whole blocks
        {"--blocks 2", 2},
        {"--blocks 100", 3}, // the song ends first
    };
    for (const Case& c : cases) {
        ASSERT_EQ(xmtool("render " + c.options + " " + in + " " + path("o.raw")), 0) << c.options;
        EXPECT_EQ(fs::file_size(path("o.raw")), c.blocks * MUSIC_RENDER_BLOCK_BYTES) << c.options;
    }
    ASSERT_EQ(xmtool("render --volume 0 " + in + " " + path("quiet.raw")), 0);
    const std::vector<uint8_t> quiet = read_bytes(path("quiet.raw"));
    ASSERT_EQ(quiet.size(), 3 * MUSIC_RENDER_BLOCK_BYTES);
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 0), static_cast<long>(quiet.size()));
}

TEST_F(RenderCli, EveryCorpusFileRendersWithoutACrash) {
    const fs::path corpus = VEX_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".xm" && ext != ".oxm") continue;
        ++files;
        // A few seconds of each, with the trace's hook running, keep sanitizer builds quick.
        const int code = xmtool("render --blocks 200 --trace /dev/null '" + entry.path().string() +
                                "' " + path("c.raw"));
        EXPECT_TRUE(code == 0 || code == 1) << entry.path() << " exit " << code;
    }
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace vex
