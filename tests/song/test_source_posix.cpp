// Names that are no regular file: refused at once with a reason, never waited on.
#include "tests/song/song_test.h"

#include <vexomarin/music_sync.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vex::test {
namespace {

TEST(FileSource, RefusesWhatIsNoRegularFileWithoutWaiting) {
    const std::string fifo = temp_path("no_writer.fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = temp_path("a_directory.xm");
    std::filesystem::create_directories(dir);
    for (const std::string& name : {fifo, dir, std::string("/dev/null")}) {
        // A FIFO without a writer would block an ordinary open for ever.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(load_source(name.c_str(), 0, SOURCE_FILE)) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << name;
        EXPECT_EQ(std::string(loaded().failure.text),
                  "cannot open " + name + ": not a regular file");
    }
    ::unlink(fifo.c_str());
}

} // namespace
} // namespace vex::test
