// One pass through a song (MUSIC_ONE_PASS and music_scan): where it ends, what it keeps, and
// that the scan's length is the render's.
#include "tests/songs/songs.h"
#include "tests/support/corpus.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vex {
namespace {

constexpr uint64_t ROW_FRAMES = 960; // speed 1 at 125 BPM

struct Effect {
    uint8_t pattern, row, effect, param;
};

// Patterns of 4 rows at speed 1, one per order; a note on the first row of each, and the effects.
std::vector<uint8_t> song(std::vector<uint8_t> orders, std::vector<Effect> effects,
                          uint16_t restart = 0) {
    XmBuilder b;
    b.channels(2).speed(1).bpm(125).order(orders).restart(restart);
    uint8_t patterns = 0;
    for (uint8_t o : orders) patterns = o + 1 > patterns ? o + 1 : patterns;
    for (uint8_t p = 0; p < patterns; ++p) {
        XmPattern& pattern = b.pattern(4).cell(0, 0, {.note = 49, .instrument = 1});
        for (const Effect& e : effects)
            if (e.pattern == p) pattern.cell(e.row, 1, {.effect = e.effect, .param = e.param});
    }
    b.instrument().sample(XmSample::square16(100).loop_forward(0, 100));
    return b.build();
}

MusicPass scan(const std::vector<uint8_t>& bytes) {
    MusicPass pass{};
    EXPECT_EQ(music_scan(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY,
                         48000 * 600, &pass),
              1);
    return pass;
}

// The render's blocks, each with the frames of it that are the song's.
struct Render {
    std::vector<int16_t> samples;
    uint64_t frames = 0;
};
Render render(const std::vector<uint8_t>& bytes, uint32_t flags, uint32_t max_blocks = 1000) {
    Render r;
    EXPECT_EQ(music_render_open(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                SOURCE_MEMORY | flags, 25),
              1);
    int16_t block[MUSIC_RENDER_BLOCK_BYTES / 2];
    MusicBlockInfo info{};
    for (uint32_t b = 0; b < max_blocks && music_render_block(block, &info); ++b) {
        r.samples.insert(r.samples.end(), block, block + MUSIC_RENDER_BLOCK_BYTES / 2);
        r.frames += info.frames;
    }
    music_render_close();
    return r;
}

TEST(OnePass, EndsAtTheFirstReturnToARowAlreadyPlayed) {
    struct Case {
        const char* what;
        std::vector<uint8_t> song;
        uint32_t rows;
        uint64_t frames;
        uint32_t end;
        int32_t order, row;
    };
    const Case cases[] = {
        {"end of the last order", song({0, 1}, {}), 8, 8 * ROW_FRAMES, MUSIC_PASS_ENDS, -1, -1},
        {"restart position", song({0, 1, 2}, {}, 1), 12, 12 * ROW_FRAMES, MUSIC_PASS_ENDS, -1, -1},
        {"Bxx back", song({0, 1}, {{1, 2, 0x0B, 0}}), 7, 7 * ROW_FRAMES, MUSIC_PASS_GOES_BACK, 0,
         0},
        {"Dxx on the last order", song({0, 1}, {{1, 1, 0x0D, 2}}), 6, 6 * ROW_FRAMES,
         MUSIC_PASS_GOES_BACK, 0, 2},
        {"Bxx forward", song({0, 1, 2}, {{0, 1, 0x0B, 2}}), 6, 6 * ROW_FRAMES, MUSIC_PASS_ENDS, -1,
         -1},
        // Rows 0..2 three times, then row 3: the loop's repeats belong to the pass.
        {"E6y loop", song({0, 1}, {{0, 0, 0x0E, 0x60}, {0, 2, 0x0E, 0x62}}), 14, 14 * ROW_FRAMES,
         MUSIC_PASS_ENDS, -1, -1},
        {"EEy delay", song({0, 1}, {{0, 1, 0x0E, 0xE2}}), 8, 10 * ROW_FRAMES, MUSIC_PASS_ENDS, -1,
         -1},
        // A loop's repeats do not hide a later jump back into them.
        {"Bxx back into a loop",
         song({0, 1}, {{0, 0, 0x0E, 0x60}, {0, 1, 0x0E, 0x61}, {1, 3, 0x0B, 0}}), 10,
         10 * ROW_FRAMES, MUSIC_PASS_GOES_BACK, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MusicPass pass = scan(c.song);
        EXPECT_EQ(pass.rows, c.rows);
        EXPECT_EQ(pass.frames, c.frames);
        EXPECT_EQ(pass.end, c.end);
        EXPECT_EQ(pass.loop_order, c.order);
        EXPECT_EQ(pass.loop_row, c.row);
        const Render r = render(c.song, MUSIC_ONE_PASS);
        EXPECT_EQ(r.frames, pass.frames);
        EXPECT_EQ(r.samples.size() / 2, (pass.frames + 1023) / 1024 * 1024);
    }
}

// The pass is the looping stream cut at the first frame of the row that would repeat, so its
// last row is heard whole; no-loop ends a row earlier and stays as it was.
TEST(OnePass, IsTheLoopingStreamCutAtTheRepeatWithTheLastRowHeard) {
    const std::vector<uint8_t> bytes = song({0, 1}, {{1, 3, 0x0E, 0xE2}}); // last row: a delay
    const Render pass = render(bytes, MUSIC_ONE_PASS);
    const Render looping = render(bytes, 0, static_cast<uint32_t>(pass.samples.size() / 2048));
    ASSERT_EQ(pass.frames, 10 * ROW_FRAMES);
    ASSERT_EQ(looping.samples.size(), pass.samples.size());
    EXPECT_EQ(std::memcmp(pass.samples.data(), looping.samples.data(), pass.frames * 4), 0);
    for (size_t i = pass.frames * 2; i < pass.samples.size(); ++i)
        ASSERT_EQ(pass.samples[i], 0) << "after the cut, sample " << i;
    EXPECT_NE(looping.samples[pass.frames * 2], 0); // the loop goes on with a note

    const Render no_loop = render(bytes, MUSIC_NO_LOOP);
    EXPECT_EQ(no_loop.samples.size() / 2, 7 * ROW_FRAMES / 1024 * 1024); // row 7 never mixed
}

TEST(OnePass, ScanOfASongThatDoesNotLoadFails) {
    const std::vector<uint8_t> junk(100, 0x55);
    MusicPass pass{};
    EXPECT_EQ(
        music_scan(junk.data(), static_cast<uint32_t>(junk.size()), SOURCE_MEMORY, 1000, &pass), 0);
}

// A pass longer than the limit (pattern loops that never let go would be one) is cut there.
TEST(OnePass, ScanStopsAtItsLimit) {
    const std::vector<uint8_t> bytes = song({0, 1}, {});
    MusicPass pass{};
    ASSERT_EQ(music_scan(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY,
                         3 * ROW_FRAMES, &pass),
              1);
    EXPECT_EQ(pass.end, MUSIC_PASS_NO_END);
    EXPECT_EQ(pass.frames, 3 * ROW_FRAMES);
    EXPECT_EQ(pass.rows, 3u);
}

// A header's tempo of thousands makes ticks of a frame, and a speed of thousands rows of them: the
// scan stops at its count of ticks, not after an hour of them (half a minute's work), and the
// pass is not known. A song at the fastest tempo a tracker sets is far inside the count.
TEST(OnePass, ScanStopsAtItsCountOfTicks) {
    struct Case {
        uint16_t speed, bpm;
        uint32_t end;
        uint64_t frames;
    };
    const Case cases[] = {
        {65535, 65535, MUSIC_PASS_NO_END, MUSIC_PASS_MAX_TICKS}, // 64 rows: 4 million ticks
        {16000, 65535, MUSIC_PASS_ENDS, 64 * 16000},             // inside the count
        {31, 255, MUSIC_PASS_ENDS, 64 * 31 * 470},               // 470 frames a tick at 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        XmBuilder b;
        b.channels(2).speed(c.speed).bpm(c.bpm).order({0});
        b.pattern(64);
        const std::vector<uint8_t> bytes = b.build();
        MusicPass pass{};
        ASSERT_EQ(music_scan(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY,
                             uint64_t{48000} * 3600, &pass),
                  1);
        EXPECT_EQ(pass.end, c.end);
        EXPECT_EQ(pass.frames, c.frames);
    }
}

// Frame for frame, over every song of the repository and of the corpus that loads: a pass that
// never ends is cut at the same 10 minutes by both.
TEST(OnePass, ScanLengthIsTheRenderLengthOnEverySong) {
    namespace fs = std::filesystem;
    struct Named {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Named> songs_here;
    for (const songs::Song& s : songs::all()) songs_here.push_back({s.file_name(), s.bytes});
    const size_t own = songs_here.size();
    if (test::corpus_present(VEX_CORPUS_DIR)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(VEX_CORPUS_DIR))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            songs_here.push_back(
                {file.filename().string(), {std::istreambuf_iterator<char>(in), {}}});
        }
    }
    constexpr uint64_t LIMIT = 48000 * 600;
    int compared = 0;
    for (const Named& song : songs_here) {
        const std::vector<uint8_t>& bytes = song.bytes;
        MusicPass pass{};
        if (bytes.empty() || !music_scan(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                         SOURCE_MEMORY, LIMIT, &pass))
            continue;
        ASSERT_EQ(music_render_open(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                    SOURCE_MEMORY | MUSIC_ONE_PASS, 25),
                  1);
        int16_t block[MUSIC_RENDER_BLOCK_BYTES / 2];
        MusicBlockInfo info{};
        uint64_t frames = 0;
        while (frames < LIMIT && music_render_block(block, &info)) frames += info.frames;
        music_render_close();
        if (pass.end == MUSIC_PASS_NO_END)
            EXPECT_GE(frames, LIMIT) << song.name;
        else
            EXPECT_EQ(frames, pass.frames) << song.name;
        ++compared;
    }
    std::printf("[ songs    ] %d songs scanned and rendered, of %zu of the repository's and %zu of "
                "the corpus\n",
                compared, own, songs_here.size() - own);
}

} // namespace
} // namespace vex
