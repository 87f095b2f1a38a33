// The repository's own test songs: small modules composed in code with the XM builder, so every
// test that needs a song has one in a fresh clone. Between them they use every effect, the volume
// column, envelopes, sample loops of both kinds, both frequency modes and the mixer's edges; the
// refused ones are a bad file of each kind the loader turns away.
//
// A song's name is its file name without the extension (vex_test_songs_write writes NAME.xm or
// NAME.oxm) and, after "fixture:", its golden digest's name (tests/golden/renders.txt).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vex::songs {

struct Song {
    std::string name;
    std::string what; // what it is there for, in a line
    std::vector<uint8_t> bytes;
    int refusal = 0;  // the VexError the loader refuses it with; 0 (VEX_OK) for a song that plays
    bool oxm = false; // its samples are Ogg Vorbis

    bool plays() const { return refusal == 0; }
    std::string file_name() const { return name + (oxm ? ".oxm" : ".xm"); }
};

// Every song, those that play first, in a fixed order; built on first use.
const std::vector<Song>& all();
// The song of that name; a name that is none is a mistake of the caller's and aborts.
const Song& named(std::string_view name);

// Writes the song into dir (made if need be) as its file_name(); the file's path, or "" when it
// cannot be written.
std::string save(const Song& song, const std::string& dir);

} // namespace vex::songs
