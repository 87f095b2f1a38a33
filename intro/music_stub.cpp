// A silent player for the frame capture and the tests: music_start fails, as it does without a
// sound device, so the intro runs on without sound and nothing opens a device.
#include <vexomarin/music.h>

extern "C" void* music_start(const void*, uint32_t, uint32_t) {
    return nullptr;
}
