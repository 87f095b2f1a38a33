/*
 * Inflates the packed song into one shared buffer at each call; a failure gives null and size 0.
 */
#include "intro/assets/song/song_packed.h"
#include "intro/assets/song/song.h"
#include "kit/kit.h"

namespace vex {

IntroSongBytes intro_song_bytes() {
    if (!kit_inflate(intro_song_packed, intro_song_packed + intro_song_packed_size,
                     intro_song_unpacked, intro_song_unpacked_size))
        return {nullptr, 0};
    return {intro_song_unpacked, intro_song_unpacked_size};
}

} // namespace vex
