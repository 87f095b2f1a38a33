// One pass measured without a sound, on a song loaded for it alone.
#include "player/core/last_error.h"
#include "player/core/song_load.h"
#include "player/song/loader.h"

#include <vexomarin/offline.h>
#include <vexomarin/player.h>

using namespace vex;

// Frees the song before looking at the scan's result, so neither outcome leaks it; the numbers
// stay usable because they were copied into scan. On failure *pass is left untouched and the last
// error says why. A null pass is allowed and gives only the yes or no.
extern "C" int music_scan(const void* source, uint32_t length, uint32_t flags, uint64_t max_frames,
                          MusicPass* pass) {
    LoadFailure failure;
    VexSong* song = nullptr;
    if (song_load_source(source, length, flags, &song, failure) != VEX_OK) {
        set_last_error(failure.code, failure.text);
        return 0;
    }
    PassScan scan{};
    const bool scanned = song_pass_within(*song, max_frames, scan);
    vex_song_free(song);
    if (!scanned) {
        set_last_error(VEX_ERROR_OUT_OF_MEMORY, "out of memory");
        return 0;
    }
    set_last_error(VEX_OK, "");
    if (pass) *pass = MusicPass{scan.frames, scan.rows, scan.end, scan.loop_order, scan.loop_row};
    return 1;
}
