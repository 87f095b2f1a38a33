// The installed package as an outside project meets it: install_test.sh installs the build under
// a scratch prefix, builds examples/play.c against it with find_package and with pkg-config and
// the other examples with find_package, and plays a song with each build of play.c, with sync.c
// and with callback.c through SDL's disk audio driver.
#include "xmbuild/xm_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(Install, OutsideBuildsOfTheExamplePlayASong) {
    if (VEX_SANITIZED)
        GTEST_SKIP() << "sanitizer build: the installed library carries the sanitizer runtime, "
                        "which the outside builds do not link";
    const fs::path dir = fs::temp_directory_path() / ("vex-install-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // About 1.4 s: 12 rows of 6 ticks at 125 bpm, a looped square over two channels.
    vex::XmBuilder b;
    b.name("install check").channels(2).speed(6).bpm(125).order({0});
    b.pattern(12)
        .cell(0, 0, {.note = 49, .instrument = 1})
        .cell(4, 1, {.note = 56, .instrument = 1, .volume_column = 0x30});
    b.instrument().sample(vex::XmSample::square8(64).loop_forward(0, 64));
    ASSERT_TRUE(b.save((dir / "song.xm").string()));

    const std::string command =
        std::string("CMAKE='") + VEX_CMAKE +
        "' sh '" VEX_SOURCE_DIR "/tests/tools/install_test.sh' '" VEX_BUILD_DIR "' '" +
        VEX_SOURCE_DIR + "' '" + dir.string() + "' '" + (dir / "song.xm").string() + "' >'" +
        (dir / "log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string log = read_text(dir / "log");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << log;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;

    for (const char* build :
         {"cmake", "cmake-static", "pkg-config", "pkg-config-static", "sync", "callback"}) {
        SCOPED_TRACE(build);
        const std::string raw = read_text(dir / (std::string("out-") + build + ".raw"));
        EXPECT_GT(raw.size(), 4096u) << log;
        EXPECT_TRUE(std::any_of(raw.begin(), raw.end(), [](char c) { return c != 0; }))
            << "silent output\n"
            << log;
    }
    fs::remove_all(dir);
}

} // namespace
