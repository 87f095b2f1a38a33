// Every module of the shared corpus, broken ones included, loads the same through the memory
// source and the file source, or fails the same way.
#include "tests/song/song_test.h"
#include "tools/xmtool/song_dump.h"

#include <vexomarin/song_view.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vex::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(VEX_CORPUS_DIR, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Corpus, LoadsTheSameFromMemoryAndFromTheFile) {
    const std::vector<fs::path> files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << VEX_CORPUS_DIR;
    int loaded = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        static const uint8_t nothing = 0;
        const bool from_memory =
            music_view_open(bytes.empty() ? &nothing : bytes.data(),
                            static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY);
        const std::string memory_dump = from_memory ? xmtool::song_json() : std::string();
        const bool from_file = music_view_open(path.string().c_str(), 0, SOURCE_FILE);
        const std::string file_dump = from_file ? xmtool::song_json() : std::string();
        music_view_close();
        EXPECT_EQ(from_memory, from_file);
        EXPECT_EQ(memory_dump, file_dump);
        loaded += from_memory;
    }
    std::printf("[ corpus   ] %d of %zu files load\n", loaded, files.size());
}

} // namespace
} // namespace vex::test
