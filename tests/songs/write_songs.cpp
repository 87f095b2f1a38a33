// vex_test_songs_write DIR: writes every song of tests/songs into DIR as NAME.xm (or NAME.oxm),
// the refused ones included, and lists them, one name and what it is for a line.
#include "tests/songs/songs.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vex_test_songs_write DIR\n");
        return 2;
    }
    for (const vex::songs::Song& song : vex::songs::all()) {
        if (vex::songs::save(song, argv[1]).empty()) {
            std::fprintf(stderr, "vex_test_songs_write: cannot write %s into %s\n",
                         song.file_name().c_str(), argv[1]);
            return 1;
        }
        std::printf("%-24s %s%s\n", song.file_name().c_str(),
                    song.plays() ? "" : "refused: ", song.what.c_str());
    }
    return 0;
}
