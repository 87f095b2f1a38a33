// SOURCE_RESOURCE on Windows: the intro song, linked into this program as RCDATA under a name and
// a number (resources.rc), found in the program's resource section, started and rendered.
#include "intro/assets/song/song.h"
#include "player/device/device_test.h"
#include "player/song/source.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>
#include <vexomarin/player.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace vex {
namespace {

constexpr uint32_t RING_BLOCKS = 16; // pre-rendered by music_start

// A null name gives the handle of this program's own executable. The handle is cut to 32 bits
// because the module field and parameter are that wide.
uint32_t module_handle(const char* name) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetModuleHandleA(name)));
}

// name is either a string or a number wrapped by src_resource_id, hence the untyped pointer. found
// says whether music_start must succeed.
struct ResourceCase {
    const char* label;
    const void* name;
    uint32_t module;
    bool found;
};

// The stop is in TearDown so that music also ends when an assertion leaves the test early.
class WindowsResources : public ::testing::TestWithParam<ResourceCase> {
  protected:
    void SetUp() override { devtest_reset(); }
    void TearDown() override { music_stop(); }
};

// What the ring must hold after a start: the song's first blocks, rendered from memory.
std::vector<uint8_t> first_blocks_from_memory(std::string& title) {
    // The same song goes through SOURCE_MEMORY, so a later difference points at the resource path
    // and not at the song data.
    std::vector<uint8_t> pcm(RING_BLOCKS * MUSIC_RENDER_BLOCK_BYTES);
    VexSong* song = nullptr;
    VexSongInfo info{};
    EXPECT_EQ(vex_song_load(intro_song, intro_song_size, &song), VEX_OK);
    vex_song_info(song, &info);
    vex_song_free(song);
    title = info.title;
    EXPECT_EQ(music_render_open(intro_song, intro_song_size, SOURCE_MEMORY, 25), 1);
    // Blocks are laid end to end: block 2 starts at 2 * MUSIC_RENDER_BLOCK_BYTES.
    for (uint32_t b = 0; b < RING_BLOCKS; ++b)
        EXPECT_EQ(music_render_block(pcm.data() + b * MUSIC_RENDER_BLOCK_BYTES, nullptr), 1);
    music_render_close();
    return pcm;
}

TEST_P(WindowsResources, AreFoundInTheModuleAndPlay) {
    const ResourceCase c = GetParam();
    std::string title;
    const std::vector<uint8_t> expected = first_blocks_from_memory(title);
    ASSERT_FALSE(title.empty());

    void* started = music_start(c.name, c.module, SOURCE_RESOURCE);
    ASSERT_EQ(started != nullptr, c.found);
    // A failed start must leave no title behind and no device open.
    if (!c.found) {
        EXPECT_STREQ(music_get_title(), "");
        EXPECT_FALSE(devtest_open());
        return;
    }
    EXPECT_EQ(music_get_title(), title);
    std::vector<uint8_t> heard;
    devtest_capture(&heard);
    // Advances the device by exactly the expected byte count, so the two buffers can be compared
    // whole.
    devtest_advance(static_cast<uint32_t>(expected.size()));
    // Capture is detached before the assertions, since heard is a local that an early return would
    // destroy.
    devtest_capture(nullptr);
    // Equal sizes are asserted first because memcmp reads expected.size() bytes from both buffers.
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_EQ(std::memcmp(heard.data(), expected.data(), expected.size()), 0);
}

// Windows matches resource names without regard to case and reads "#101" as the number 101. The
// three failing cases each change one thing against a working one: the name, the number or the
// module.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsResources,
    ::testing::Values(ResourceCase{"name", "MUSIC", 0, true},
                      ResourceCase{"name_any_case", "music", 0, true},
                      ResourceCase{"number", src_resource_id(101), 0, true},
                      ResourceCase{"number_as_text", "#101", 0, true},
                      ResourceCase{"own_module_handle", "MUSIC", module_handle(nullptr), true},
                      ResourceCase{"unknown_name", "MUSIC2", 0, false},
                      ResourceCase{"unknown_number", src_resource_id(102), 0, false},
                      ResourceCase{"other_module", "MUSIC", module_handle("kernel32.dll"), false}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace vex
