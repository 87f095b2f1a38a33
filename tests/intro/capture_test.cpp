// The capture tool: its command line, one real run writing frames, and the frames it writes
// compared with the committed pictures.
#include "kit/kit.h"
#include "kit/png_encode.h"
#include "tests/support/test_output.h"
#include "tools/capture/options.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vex {
namespace {

// One command line without the program name, and what parsing it must lead to.
struct ParseCase {
    std::vector<const char*> args;
    bool ok;
    const char* error_part; // a piece of the message when not ok
};

// Most failing rows break a single thing in an otherwise complete command line. 4294967296 is
// 2^32, one more than a 32-bit seed can hold.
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

// argv as the program gets it: writable strings (getopt_long reorders them).
std::optional<int> parse(const std::vector<const char*>& args, CaptureOptions& options) {
    std::vector<std::string> words = {"vexomarin-capture"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of words, so words must be complete before this loop: a
    // later insertion could move the strings and leave argv dangling.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The count comes from words and so leaves out the closing null pointer, as argc does.
    return capture_parse(int(words.size()), argv.data(), options);
}

TEST(CaptureOptions, ParsesOrSaysWhatIsWrong) {
    for (const ParseCase& c : PARSE_CASES) {
        CaptureOptions options;
        testing::internal::CaptureStderr();
        const std::optional<int> code = parse(c.args, options);
        const std::string error = testing::internal::GetCapturedStderr();
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        // An empty optional means the options were accepted and the program may go on; a value is
        // the exit code to end with.
        EXPECT_EQ(!code, c.ok) << line << "-> " << error;
        if (!c.ok) {
            EXPECT_EQ(code, 2) << line;
            EXPECT_NE(error.find(c.error_part), std::string::npos) << line << "-> " << error;
        }
    }
    CaptureOptions options;
    ASSERT_FALSE(parse({"--frames", "3,1,3", "--out", "d"}, options));
    // The frame list comes back sorted and without its duplicate.
    EXPECT_EQ(options.frames, (std::vector<int>{1, 3}));
    EXPECT_EQ(options.seed, 1u);
    EXPECT_FLOAT_EQ(options.dt, 1.0f / 60);
}

// Runs a shell command and returns its standard output; error output is included only if the
// command redirects it. The status is the raw wait status, or -1 if the command could not be
// started.
std::string run(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[256];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    // The output has been read to its end by now, so the child cannot be stuck on a full pipe
    // while pclose waits for it.
    status = p ? pclose(p) : -1;
    return out;
}

TEST(CaptureTool, WritesTheListedFramesAndReportsTheirClock) {
    // The process id keeps test runs at the same time apart, and the removal below clears what an
    // earlier process with the same id may have left.
    const auto dir =
        std::filesystem::temp_directory_path() / ("vex-capture-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    int status = 0;
    const std::string tool = std::string(VEX_BIN_DIR) + "/vexomarin-capture";
    // The frames are listed backwards to show that they are still written in order. Frame 1 is run
    // but not saved, which is why the clock of frame 2 is three steps: 3 * 0.125 = 0.375.
    const std::string out = run(tool + " --dt 0 --frames 2,0 --out " + dir.string(), status);
    EXPECT_EQ(status, 0);
    // With every reading 0 the clock grows by exactly 0.125 a frame.
    EXPECT_EQ(out, "frame 0 clock 0.125000\nframe 2 clock 0.375000\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "frame-000000.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "frame-000002.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "frame-000001.png"));
    std::filesystem::remove_all(dir);

    run(tool + " --frames 1 2>/dev/null", status);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

TEST(CaptureTool, AFrameThatCannotBeWrittenLeavesNoFileAndEndsTheRun) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vex-capture-full-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A file size limit of 512 bytes stands in for a full disk.
    int status = 0;
    // Going over the limit raises SIGXFSZ, which would kill the tool. The empty trap ignores it,
    // and an ignored signal stays ignored across exec, so the write fails with an error the tool
    // can report. Because of exec the status is that of the tool, not of a shell around it.
    const std::string out =
        run("sh -c 'trap \"\" XFSZ; ulimit -f 1; exec " + std::string(VEX_BIN_DIR) +
                "/vexomarin-capture --frames 0,1 " + "--out " + dir.string() + " 2>&1'",
            status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
    EXPECT_NE(out.find((dir / "frame-000000.png").string() + ": File too large"), std::string::npos)
        << out;
    // An empty directory shows both things at once: the partial frame 0 is gone and frame 1 was
    // never written.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

using BitmapPtr = std::unique_ptr<Bitmap, decltype(&kit_free)>;

// The caller owns the decoded picture through the pointer, which releases it with kit_free.
BitmapPtr read_png(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return {kit_png_decode(bytes.data(), bytes.data() + bytes.size()), kit_free};
}

bool same_pixel(KitColour a, KitColour b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The differing pixels in red over a dimmed copy of the expected picture.
BitmapPtr difference(const Bitmap& expected, const Bitmap& actual, int& differing) {
    // Both pictures must have the same size, because the pixels of actual are indexed by the
    // dimensions of expected. The caller checks this first.
    BitmapPtr diff(kit_bitmap(expected.w, expected.h), kit_free);
    differing = 0;
    for (int i = 0; i < expected.w * expected.h; ++i) {
        const KitColour e = expected.pix[i], a = actual.pix[i];
        const bool same = same_pixel(e, a);
        differing += !same;
        // Dimming to a quarter keeps the marker distinct: even a pure red 255 in the picture
        // becomes 63.
        diff->pix[i] = same ? kit_rgba(e.r / 4, e.g / 4, e.b / 4, 255) : kit_rgba(255, 0, 0, 255);
    }
    return diff;
}

// docs/frames was made with `vexomarin-capture --frames 0,40,100,150,215,400 --out docs/frames`,
// the default seed and dt. A frame that differs is kept, with a picture of where it differs.
TEST(CaptureTool, FramesAreTheCommittedPictures) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vex-capture-docs-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    int status = 0;
    run(std::string(VEX_BIN_DIR) + "/vexomarin-capture --frames 0,40,100,150,215,400 --out " +
            dir.string() + " >/dev/null",
        status);
    ASSERT_EQ(status, 0);
    for (int frame : {0, 40, 100, 150, 215, 400}) {
        char name[32];
        // Six digits with leading zeros match the names the tool writes: frame 40 is frame-000040.
        std::snprintf(name, sizeof name, "frame-%06d", frame);
        const std::string png = std::string(name) + ".png";
        const BitmapPtr expected = read_png(std::filesystem::path(VEX_FRAMES_DIR) / png);
        const BitmapPtr actual = read_png(dir / png);
        ASSERT_TRUE(expected) << VEX_FRAMES_DIR << "/" << png << " does not decode";
        ASSERT_TRUE(actual) << png << " was not written";
        const std::filesystem::path kept = test::test_output_path("capture", png);
        // A wrong size is reported without a pixel comparison, and the loop goes on so that one
        // run shows every frame that differs.
        if (expected->w != actual->w || expected->h != actual->h) {
            kit_png_write(*actual, kept.string().c_str());
            ADD_FAILURE() << png << " is " << actual->w << " x " << actual->h << ", the picture in "
                          << VEX_FRAMES_DIR << " " << expected->w << " x " << expected->h
                          << "; written now: " << kept.string();
            continue;
        }
        int differing = 0;
        const BitmapPtr diff = difference(*expected, *actual, differing);
        // Nothing is kept for a matching frame; the copies below are written only when there is
        // something to look at.
        if (differing == 0) continue;
        const std::filesystem::path diff_path =
            test::test_output_path("capture", std::string(name) + "-diff.png");
        kit_png_write(*actual, kept.string().c_str());
        kit_png_write(*diff, diff_path.string().c_str());
        ADD_FAILURE() << png << ": " << differing << " pixels differ from " << VEX_FRAMES_DIR
                      << "; written now: " << kept.string()
                      << ", where (in red): " << diff_path.string();
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vex
