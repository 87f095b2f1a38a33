// The real playback path: `xmtool play` through SDL's disk audio driver writes what the sound
// card would have played; it must be the same stream `xmtool render` writes. And what play
// shows in a terminal of 80 columns.
#include "xmbuild/xm_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Index of the first byte of the first non-silent stereo frame.
size_t first_sound(const std::vector<uint8_t>& pcm) {
    for (size_t i = 0; i + 4 <= pcm.size(); i += 4)
        if (pcm[i] | pcm[i + 1] | pcm[i + 2] | pcm[i + 3]) return i;
    return pcm.size();
}

TEST(PlayDisk, PlayedStreamEqualsTheRender) {
    const fs::path dir = fs::temp_directory_path() / ("vex-play-disk-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Two seconds: 16 rows of 6 ticks, a looped square and a triangle-ish 16-bit sample.
    vex::XmBuilder b;
    b.name("disk").channels(2).speed(6).bpm(125).order({0});
    b.pattern(16)
        .cell(0, 0, {.note = 49, .instrument = 1})
        .cell(4, 1, {.note = 56, .instrument = 1, .volume_column = 0x30})
        .cell(8, 0, {.note = 61, .instrument = 1, .effect = 4, .param = 0x46});
    b.instrument().sample(vex::XmSample::square8(64).loop_forward(0, 64));
    ASSERT_TRUE(b.save((dir / "song.xm").string()));

    const std::string bin = VEX_BIN_DIR;
    const std::string play = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                             (dir / "disk.raw").string() + "' '" + bin +
                             "/xmtool' play --no-loop '" + (dir / "song.xm").string() +
                             "' >/dev/null 2>'" + (dir / "play.err").string() + "'";
    const int play_status = std::system(play.c_str());
    if (WIFEXITED(play_status) && WEXITSTATUS(play_status) == 1 && !fs::exists(dir / "disk.raw"))
        GTEST_SKIP() << "this SDL has no disk audio driver";
    const auto err = read_all(dir / "play.err");
    ASSERT_EQ(play_status, 0) << std::string(err.begin(), err.end());
    const std::string render = "'" + bin + "/xmtool' render --no-loop '" +
                               (dir / "song.xm").string() + "' '" + (dir / "render.raw").string() +
                               "'";
    ASSERT_EQ(std::system(render.c_str()), 0);

    const auto played = read_all(dir / "disk.raw");
    const auto rendered = read_all(dir / "render.raw");
    const size_t p0 = first_sound(played), r0 = first_sound(rendered);
    ASSERT_LT(r0, rendered.size());
    ASSERT_LT(p0, played.size());
    // The queued tail plays out before the device closes: every rendered block is played.
    const size_t overlap = std::min(played.size() - p0, rendered.size() - r0);
    EXPECT_EQ(overlap, rendered.size() - r0);
    EXPECT_TRUE(std::equal(played.begin() + static_cast<long>(p0),
                           played.begin() + static_cast<long>(p0 + overlap),
                           rendered.begin() + static_cast<long>(r0)));
    fs::remove_all(dir);
}

// In a pseudo-terminal of 80 columns and 12 rows (util-linux's script), every line drawn stays
// within 79 columns, and the channels have their lines under the status line.
TEST(PlayDisk, StatusFitsAnEightyColumnTerminal) {
    if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    const fs::path dir = fs::temp_directory_path() / ("vex-play-tty-" + std::to_string(getpid()));
    fs::create_directories(dir);
    vex::XmBuilder b;
    b.name("A title of twenty ch").channels(4).speed(6).bpm(125).order({0});
    b.pattern(8)
        .cell(0, 0, {.note = 49, .instrument = 1})
        .cell(0, 3, {.note = 62, .instrument = 1});
    b.instrument().sample(vex::XmSample::square8(64).loop_forward(0, 64));
    ASSERT_TRUE(b.save((dir / "song.xm").string()));
    const std::string inner = "stty cols 80 rows 12; SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                              (dir / "disk.raw").string() + "' '" + VEX_BIN_DIR +
                              "/xmtool' play --no-loop '" + (dir / "song.xm").string() + "'";
    const std::string command = "script -qec \"" + inner + "\" /dev/null </dev/null >'" +
                                (dir / "tty.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const auto bytes = read_all(dir / "tty.txt");
    std::string screen(bytes.begin(), bytes.end());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;

    // Every piece between line starts, cursor moves and erases is what one line shows.
    const std::string text = std::regex_replace(screen, std::regex("\x1b\\[[0-9]*[A-Za-z]"), "\n");
    std::istringstream lines(std::regex_replace(text, std::regex("\r"), "\n"));
    bool status_seen = false, channel_seen = false;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 79u) << line;
        status_seen |= line.find("A title of twenty") == 0 && line.find(" order ") != line.npos;
        channel_seen |= line.find("  1 ") == 0 && line.find("C-4") != std::string::npos;
    }
    EXPECT_TRUE(status_seen) << screen;
    EXPECT_TRUE(channel_seen) << screen;
    fs::remove_all(dir);
}

} // namespace
