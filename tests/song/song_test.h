// Shared by the song tests: loading builder output the way music_start does, temp files.
#pragma once

#include <unistd.h>

#include "player/core/player_state.h"
#include "player/core/song_load.h"
#include "player/song/loader.h"
#include "player/song/module.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/player.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vex::test {

// A song with one empty pattern, to add instruments to.
inline XmBuilder one_pattern_song() {
    XmBuilder b;
    b.pattern(1);
    return b;
}

// The song a test loaded last, with a player of it at 48000 frames per second from its start,
// and the load's failure ("" after a success) and title.
struct LoadedSong {
    VexSong* song = nullptr;
    VexPlayer* player = nullptr;
    LoadFailure failure{};
};
inline LoadedSong& loaded() {
    static LoadedSong l;
    return l;
}
inline void release_loaded() {
    vex_player_free(loaded().player);
    vex_song_free(loaded().song);
    loaded().song = nullptr;
    loaded().player = nullptr;
}
inline const Module& loaded_module() {
    return loaded().song->module;
}
inline PlayState& loaded_play() {
    return loaded().player->play;
}

inline bool load_source(const void* source, uint32_t length, uint32_t flags) {
    release_loaded();
    LoadedSong& l = loaded();
    l.failure = LoadFailure{};
    if (song_load_source(source, length, flags, &l.song, l.failure) != VEX_OK) return false;
    if (vex_player_create(l.song, 48000, 0, &l.player) != VEX_OK) return false;
    std::memcpy(l.failure.title, l.song->title, sizeof l.failure.title);
    return true;
}
inline bool load_memory(const std::vector<uint8_t>& bytes) {
    static const uint8_t nothing = 0;
    return load_source(bytes.empty() ? &nothing : bytes.data(), static_cast<uint32_t>(bytes.size()),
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
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f); // data() may be null
        std::fclose(f);
    }
    return path;
}

// Releases whatever a test loaded.
class SongTest : public ::testing::Test {
  protected:
    void TearDown() override { release_loaded(); }
};

} // namespace vex::test
