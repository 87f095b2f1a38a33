// Many load, play and stop cycles through every path that acquires something: memory and file
// sources, loads that fail at each stage, songs that end by themselves on the output thread,
// offline rendering. Under the asan preset LeakSanitizer reports at exit whatever a cycle left
// behind; open file descriptors are counted here directly.
#include "player/device/device_test.h"
#include "player/playback/lifecycle.h"
#include "player/playback/state.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vex;
using namespace std::chrono_literals;

namespace {

// Patterns, two instruments with envelopes and several samples of every kind: a load that
// allocates many blocks.
XmBuilder rich_song(uint16_t rows) {
    XmBuilder b;
    b.name("Cycles").channels(6).speed(1).order({0, 1, 0});
    b.pattern(rows)
        .cell(0, 0, {.note = 49, .instrument = 1})
        .cell(1, 3, {.note = 30, .instrument = 2});
    b.pattern(rows).cell(0, 1, {.note = 61, .instrument = 2});
    b.instrument()
        .volume_envelope({{0, 64}, {8, 20}, {30, 0}}, 3, 1)
        .fadeout(800)
        .sample(XmSample::square16(300).loop_pingpong(10, 200))
        .sample(XmSample::square8(5000).loop_forward(0, 5000));
    XmInstrument& two = b.instrument();
    two.keymap_all(1)
        .sample(XmSample::pcm8({1, 2, 3}))
        .sample(XmSample::packed4({0, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7, -8},
                                  {1, 9, 3, 12}));
    return b;
}

enum class Start { succeeds, fails, either };

struct Input {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t flags;
    Start start;
};

std::vector<Input> inputs() {
    const std::vector<uint8_t> whole = rich_song(32).build();
    std::vector<Input> list = {
        {"looping", whole, 0, Start::succeeds},
        {"ends by itself", rich_song(10).build(), MUSIC_NO_LOOP, Start::succeeds},
        {"ends in the pre-render", rich_song(2).build(), MUSIC_NO_LOOP, Start::fails},
    };
    // Cut inside the header, the patterns, the instrument headers and the sample data: loads
    // that fail at different stages, or succeed on zeroed missing bytes.
    for (size_t size : {size_t{40}, size_t{300}, whole.size() / 3, whole.size() - 100}) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        list.push_back({"truncated", cut, 0, Start::either});
    }
    XmBuilder huge = rich_song(32);
    huge.instrument()
        .sample(XmSample::header_only(0).length_bytes(0x3FFFFF))
        .sample(XmSample::header_only(0).length_bytes(0xFFFFFFFF));
    list.push_back({"huge sample claims", huge.build(), 0, Start::fails});
    XmBuilder counts = rich_song(32);
    counts.channels(65);
    list.push_back({"bad channel count", counts.build(), 0, Start::fails});
    return list;
}

size_t open_descriptors() {
    size_t n = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class Cycles : public ::testing::Test {
  protected:
    void SetUp() override { devtest_reset(); }
    void TearDown() override { music_stop(); }
};

TEST_F(Cycles, LoadPlayStopLeavesNothingBehind) {
    const std::vector<Input> list = inputs();
    const std::string dir = ::testing::TempDir() + "vex_cycles_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::vector<std::string> paths;
    for (size_t i = 0; i < list.size(); ++i) {
        paths.push_back(dir + "/" + std::to_string(i) + ".xm");
        std::ofstream(paths.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(list[i].bytes.data()),
                   static_cast<std::streamsize>(list[i].bytes.size()));
    }
    const bool count_fds = std::filesystem::exists("/proc/self/fd");
    const size_t fds_before = count_fds ? open_descriptors() : 0;

    for (int round = 0; round < 6; ++round) {
        for (size_t i = 0; i < list.size(); ++i) {
            const Input& in = list[i];
            SCOPED_TRACE(std::string(in.what) + (round % 2 ? " from the file" : " from memory"));
            void* handle =
                round % 2 ? music_start(paths[i].c_str(), 0, SOURCE_FILE | in.flags)
                          : music_start(in.bytes.data(), static_cast<uint32_t>(in.bytes.size()),
                                        SOURCE_MEMORY | in.flags);
            if (in.start != Start::either) {
                ASSERT_EQ(handle != nullptr, in.start == Start::succeeds);
            }
            if (!handle) continue;
            for (int b = 0; b < 8 && player_song_active(); ++b) {
                devtest_advance(OUT_BLOCK_BYTES);
                std::this_thread::sleep_for(8ms);
            }
            if (round % 3 == 2) continue; // the next start stops it
            music_stop();
            ASSERT_FALSE(devtest_open());
        }
        // Offline: a song loaded, rendered in part and released again.
        std::vector<uint8_t> block(MUSIC_RENDER_BLOCK_BYTES);
        for (const Input& in : list) {
            if (!music_render_open(in.bytes.data(), static_cast<uint32_t>(in.bytes.size()),
                                   SOURCE_MEMORY | in.flags, 25))
                continue;
            for (int b = 0; b < 20 && music_render_block(block.data(), nullptr); ++b) {
            }
            music_render_close();
        }
    }
    music_stop();
    if (count_fds) {
        EXPECT_EQ(open_descriptors(), fds_before);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
