// Shared by the song tests: loading builder output the way music_start does, temp files.
#pragma once

#include <unistd.h>

#include "player/song/module.h"
#include "player/song_load.h"
#include "player/song_release.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vex::test {

// A song with one empty pattern, to add instruments to.
inline XmBuilder one_pattern_song() {
    XmBuilder b;
    b.pattern(1);
    return b;
}

inline bool load_memory(const std::vector<uint8_t>& bytes) {
    static const uint8_t nothing = 0;
    return song_load(bytes.empty() ? &nothing : bytes.data(), static_cast<uint32_t>(bytes.size()),
                     SOURCE_MEMORY);
}
inline bool load(const XmBuilder& b) {
    return load_memory(b.build());
}

inline std::string temp_path(const std::string& name) {
    // ctest runs each test in its own process, side by side: keep their files apart.
    return ::testing::TempDir() + "vex_song_" + std::to_string(getpid()) + "_" + name;
}

inline std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = temp_path(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// Releases whatever a test loaded.
class SongTest : public ::testing::Test {
  protected:
    void TearDown() override { song_release(); }
};

} // namespace vex::test
