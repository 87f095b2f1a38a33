// A silent player: music_start fails, as it does without a sound device, so the intro runs on
// without sound. TEMPORARY for the program until the player is built (then vexomarin links
// vex_player in its place, see intro/CMakeLists.txt); the capture and the tests keep it, so they
// never open a sound device.
#include "player/music.h"

extern "C" void* music_start(const void*, uint32_t, uint32_t) {
    return nullptr;
}
