// vex_test_songs_write DIR: writes every song of tests/songs into DIR as NAME.xm (or NAME.oxm),
// the refused ones included, and lists them, one name and what it is for a line.
#include "tests/songs/songs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vex_test_songs_write DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const vex::songs::Song& song : vex::songs::all()) {
        const std::filesystem::path path = dir / song.file_name();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(song.bytes.data()),
                  static_cast<std::streamsize>(song.bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "vex_test_songs_write: cannot write %s\n", path.string().c_str());
            return 1;
        }
        std::printf("%-24s %s%s\n", song.file_name().c_str(),
                    song.plays() ? "" : "refused: ", song.what.c_str());
    }
    return 0;
}
