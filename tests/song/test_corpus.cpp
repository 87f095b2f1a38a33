// Every song of the repository and of the shared corpus, broken ones included, loads the same
// through the memory source and the file source, or fails the same way.
#include "tests/song/song_test.h"
#include "tests/songs/songs.h"
#include "tests/support/corpus.h"
#include "tools/xmtool/song_dump.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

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

// The song's records as xmtool info --json gives them, without the names: read from past the
// end of a cut file, they are what the source delivers there, which may differ (memory can step
// back into the data), and nothing that plays reads them.
std::string records(const VexSong* song) {
    static const std::regex name(R"(, "name": "([^"\\]|\\.)*")");
    return std::regex_replace(xmtool::song_json({song, 0}), name, "");
}

TEST(SongFiles, LoadTheSameFromMemoryAndFromTheFile) {
    int loaded = 0;
    const std::vector<SongFile> files = song_files();
    for (const SongFile& file : files) {
        SCOPED_TRACE(file.name);
        std::ifstream in(file.path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        static const uint8_t nothing = 0;
        VexSong* memory_song = nullptr;
        VexSong* file_song = nullptr;
        const bool from_memory = vex_song_load(bytes.empty() ? &nothing : bytes.data(),
                                               bytes.size(), &memory_song) == VEX_OK;
        const bool from_file = vex_song_load_file(file.path.c_str(), &file_song) == VEX_OK;
        const std::string memory_dump = from_memory ? records(memory_song) : std::string();
        const std::string file_dump = from_file ? records(file_song) : std::string();
        vex_song_free(memory_song);
        vex_song_free(file_song);
        EXPECT_EQ(from_memory, from_file);
        EXPECT_EQ(memory_dump, file_dump);
        loaded += from_memory;
        if (file.temporary) std::remove(file.path.c_str());
    }
    std::printf("[ songs    ] %d of %zu files load\n", loaded, files.size());
}

// Inputs that once loaded otherwise than the loader's rules say (../shared/repro, beside the
// corpus): each loads or is refused as those rules have it, and a song that loads renders, to
// its end without a loop, these bytes at 48000 frames a second.
TEST(Reproducers, LoadAndRenderAsTheRulesSay) {
    struct Case {
        const char* file;
        bool loads;
        size_t bytes;
        uint32_t crc;
    };
    const Case cases[] = {
        {"load_cut_in_sample1.xm", true, 65536, 0xdb36e663},
        {"load_cut_in_ins2_header.xm", true, 65536, 0x98a60adc},
        {"load_hdrsize_past_end.xm", true, 65536, 0x11eba0da},
        {"load_version_0103.xm", true, 65536, 0x11eba0da},
        {"load_refused_orders_mutant.xm", false, 0, 0},
    };
    const fs::path dir = fs::path(VEX_CORPUS_DIR).parent_path() / "repro";
    if (!corpus_present(dir)) return;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(dir / c.file, std::ios::binary);
        ASSERT_TRUE(in) << "missing from " << dir.string();
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        VexSong* song = nullptr;
        ASSERT_EQ(vex_song_load(bytes.data(), bytes.size(), &song) == VEX_OK, c.loads);
        if (!song) continue;
        VexPlayer* player = nullptr;
        ASSERT_EQ(vex_player_create(song, 48000, VEX_PLAY_NO_LOOP, &player), VEX_OK);
        std::vector<int16_t> out;
        int16_t block[2 * 1000];
        while (size_t n = vex_player_render_s16(player, block, 1000))
            out.insert(out.end(), block, block + 2 * n);
        EXPECT_EQ(out.size() * 2, c.bytes);
        EXPECT_EQ(xmtool::crc32(out.data(), out.size() * 2), c.crc);
        vex_player_free(player);
        vex_song_free(song);
    }
}

} // namespace
} // namespace vex::test
