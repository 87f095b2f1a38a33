// The capture tool: its command line, and one real run writing frames.
#include "tools/capture/options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vex {
namespace {

struct ParseCase {
    std::vector<const char*> args;
    bool ok;
    const char* error_part; // a piece of the message when not ok
};

const ParseCase PARSE_CASES[] = {
    {{"--frames", "3,1,3", "--out", "d"}, true, ""},
    {{"--seed", "7", "--dt", "0.02", "--frames", "0", "--out", "d"}, true, ""},
    {{"--out", "d"}, false, "--frames"},
    {{"--frames", "1"}, false, "--out"},
    {{"--frames", "1,,2", "--out", "d"}, false, "1,,2"},
    {{"--frames", "-1", "--out", "d"}, false, "-1"},
    {{"--frames", "1", "--out", "d", "--seed", "x"}, false, "--seed"},
    {{"--frames", "1", "--out", "d", "--seed", "4294967296"}, false, "--seed"},
    {{"--frames", "1", "--out", "d", "--dt", "nan"}, false, "--dt"},
    {{"--frames", "1", "--out", "d", "--dt", "-0.1"}, false, "--dt"},
    {{"--frames", "1", "--out"}, false, "needs a value"},
    {{"--frames", "1", "--out", "d", "extra"}, false, "extra"},
};

TEST(CaptureOptions, ParsesOrSaysWhatIsWrong) {
    for (const ParseCase& c : PARSE_CASES) {
        std::vector<const char*> argv = {"vexomarin-capture"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CaptureOptions options;
        std::string error;
        const bool ok = capture_parse(int(argv.size()), argv.data(), options, error);
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        EXPECT_EQ(ok, c.ok) << line << "-> " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << line << "-> " << error;
        }
    }
    CaptureOptions options;
    std::string error;
    const char* argv[] = {"x", "--frames", "3,1,3", "--out", "d"};
    ASSERT_TRUE(capture_parse(5, argv, options, error));
    EXPECT_EQ(options.frames, (std::vector<int>{1, 3}));
    EXPECT_EQ(options.seed, 1u);
    EXPECT_FLOAT_EQ(options.dt, 1.0f / 60);
}

std::string run(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[256];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    status = p ? pclose(p) : -1;
    return out;
}

TEST(CaptureTool, WritesTheListedFramesAndReportsTheirClock) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vex-capture-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    int status = 0;
    const std::string tool = std::string(VEX_BIN_DIR) + "/vexomarin-capture";
    const std::string out = run(tool + " --dt 0 --frames 2,0 --out " + dir.string(), status);
    EXPECT_EQ(status, 0);
    // With every reading 0 the clock grows by exactly 0.125 a frame.
    EXPECT_EQ(out, "frame 0 clock 0.125000\nframe 2 clock 0.375000\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "frame-000000.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "frame-000002.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "frame-000001.png"));
    std::filesystem::remove_all(dir);

    run(tool + " --frames 1 2>/dev/null", status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

} // namespace
} // namespace vex
