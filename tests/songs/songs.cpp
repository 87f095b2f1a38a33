/*
 * Gathers the songs of every group into one list, finds them by name and saves them as files.
 * all() builds the list on its first call and keeps it until the program exits, so the references
 * that it and named() return stay valid.
 */
#include "tests/songs/songs.h"
#include "tests/songs/parts.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vex::songs {

const std::vector<Song>& all() {
    static const std::vector<Song> songs = [] {
        std::vector<Song> s;
        add_mixer_songs(s);
        add_pitch_songs(s);
        add_volume_songs(s);
        add_envelope_songs(s);
        add_sample_songs(s);
        add_flow_songs(s);
        add_refused_songs(s);
        return s;
    }();
    return songs;
}

const Song& named(std::string_view name) {
    for (const Song& s : all())
        if (s.name == name) return s;
    std::fprintf(stderr, "tests/songs: no song named %.*s\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
}

std::string save(const Song& song, const std::string& dir) {
    std::error_code ec;
    // A failure here is not reported by itself: the open below then fails and save() returns "".
    std::filesystem::create_directories(dir, ec);
    const std::string path = (std::filesystem::path(dir) / song.file_name()).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(song.bytes.data()),
              static_cast<std::streamsize>(song.bytes.size()));
    // Closing flushes the buffer, so a write error that shows only now still reaches the test
    // below.
    out.close();
    return out ? path : "";
}

} // namespace vex::songs
