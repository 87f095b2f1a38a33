// Every song of the repository and of the shared corpus, broken ones included, loads the same
// through the memory source and the file source, or fails the same way.
#include "tests/song/song_test.h"
#include "tests/songs/songs.h"
#include "tests/support/corpus.h"
#include "tools/xmtool/song_dump.h"

#include <vexomarin/song_view.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vex::test {
namespace {

namespace fs = std::filesystem;

struct SongFile {
    std::string name;
    std::string path;
    bool temporary; // written here from the repository's song
};

// Repository songs are written to temporary files first, so that the file source has a path to
// open for them too. The corpus is added where its directory is present, so the test also runs
// without it.
std::vector<SongFile> song_files() {
    std::vector<SongFile> files;
    for (const songs::Song& s : songs::all())
        files.push_back({s.file_name(), write_temp(s.file_name(), s.bytes), true});
    if (corpus_present(VEX_CORPUS_DIR)) {
        std::vector<fs::path> corpus;
        for (const auto& entry : fs::directory_iterator(VEX_CORPUS_DIR))
            if (entry.is_regular_file()) corpus.push_back(entry.path());
        // A directory iterator gives entries in no set order; sorting keeps the order the same
        // from run to run.
        std::sort(corpus.begin(), corpus.end());
        for (const fs::path& path : corpus)
            files.push_back({path.filename().string(), path.string(), false});
    }
    return files;
}

TEST(SongFiles, LoadTheSameFromMemoryAndFromTheFile) {
    int loaded = 0;
    const std::vector<SongFile> files = song_files();
    for (const SongFile& file : files) {
        SCOPED_TRACE(file.name);
        std::ifstream in(file.path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        // An empty vector's data() may be null, so an empty file passes this byte's address with
        // length 0.
        static const uint8_t nothing = 0;
        const bool from_memory =
            music_view_open(bytes.empty() ? &nothing : bytes.data(),
                            static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY);
        // song_json() takes no argument and dumps the view that is open, so this dump is taken
        // before the file is opened in its turn.
        const std::string memory_dump = from_memory ? xmtool::song_json() : std::string();
        const bool from_file = music_view_open(file.path.c_str(), 0, SOURCE_FILE);
        const std::string file_dump = from_file ? xmtool::song_json() : std::string();
        music_view_close();
        // A file that both sources refuse passes as well: both results are false and both dumps
        // stay empty.
        EXPECT_EQ(from_memory, from_file);
        EXPECT_EQ(memory_dump, file_dump);
        loaded += from_memory;
        // Corpus files are left in place; only the copies written by song_files() go.
        if (file.temporary) std::remove(file.path.c_str());
    }
    std::printf("[ songs    ] %d of %zu files load\n", loaded, files.size());
}

} // namespace
} // namespace vex::test
