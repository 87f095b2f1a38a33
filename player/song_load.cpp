/*
 * Replaces the current song: the old one is released first, even if the new load then fails, and
 * the new heap stays local until xm_load and seq_start_song have both succeeded.
 */
#include "player/song_load.h"
#include "player/engine/sequencer.h"
#include "player/last_error.h"
#include "player/song/heap.h"
#include "player/song/loader.h"
#include "player/song/source.h"
#include "player/song_release.h"
#include "player/state.h"

namespace vex {

bool song_load(const void* source, uint32_t length, uint32_t flags) {
    song_release();
    if (!source) {
        set_last_error("no song given");
        return false;
    }
    SongHeap* heap = heap_create();
    if (!heap) {
        set_last_error("out of memory");
        return false;
    }
    src_setup(source, length, flags);
    LoadFailure failure;
    bool loaded = xm_load(heap, failure);
    src_close();
    // A failed load skips seq_start_song and takes the else branch, which passes on the loader's
    // own text.
    if (loaded && !seq_start_song(heap)) {
        loaded = false;
        set_last_error("larger than 256 MiB");
    } else {
        set_last_error(failure.text);
    }
    if (!loaded) {
        heap_destroy(heap);
        return false;
    }
    g_player.heap = heap;
    return true;
}

} // namespace vex
