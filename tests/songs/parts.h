// The song files' parts of the catalogue (songs.cpp puts them in its order).
#pragma once

#include "tests/songs/songs.h"

#include <vector>

namespace vex::songs {

void add_mixer_songs(std::vector<Song>& out);
} // namespace vex::songs
