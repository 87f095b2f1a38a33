// What player.html calls besides the music_ operations.
//
// vex_web_start is music_start that also remembers why a start failed, for music_last_error.
// TODO(layering): this reason is a stand-in until <vexomarin/music_sync.h> brings the player's
// own music_last_error; then this file goes and the page calls music_start directly.
#include "player/music.h"
#include "player/song/song_load.h"

#include <cstring>

namespace {

const char* last_error = "";

const char* why_not_started(const void* bytes, uint32_t length, uint32_t flags) {
    static const char XM_ID[] = "Extended Module: ";
    if (length < sizeof XM_ID - 1 || std::memcmp(bytes, XM_ID, sizeof XM_ID - 1) != 0)
        return "not an XM module";
    const bool loads = vex::song_load(bytes, length, flags);
    vex::song_release();
    if (!loads) return "a damaged or unsupported XM module";
    return "no sound device";
}

} // namespace

extern "C" {

void* vex_web_start(const void* bytes, uint32_t length, uint32_t flags) {
    void* started = music_start(bytes, length, flags);
    last_error = started ? "" : why_not_started(bytes, length, flags);
    return started;
}

const char* music_last_error(void) {
    return last_error;
}

} // extern "C"
