/*
 * Hands out the song's uncompressed bytes directly, without a copy.
 */
#include "intro/assets/song/song.h"

namespace vex {

IntroSongBytes intro_song_bytes() {
    return {intro_song, intro_song_size};
}

} // namespace vex
