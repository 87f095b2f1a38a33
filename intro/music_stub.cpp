// TEMPORARY: stands in for the module player until it is built. music_start fails, as it does
// without a sound device, so the intro runs silent. Remove this file (and song_placeholder.cpp)
// and link vex_player and the real song in intro/CMakeLists.txt instead.
#include "player/music.h"

extern "C" void* music_start(const void*, uint32_t, uint32_t) {
    return nullptr;
}
