#include "player/song/song_load.h"

#include "player/control.h"
#include "player/song/heap.h"
#include "player/song/loader.h"
#include "player/song/module.h"
#include "player/song/source.h"

#include <cstring>

namespace vex {

bool song_load(const void* source, uint32_t length, uint32_t flags) {
    song_release();
    if (!source) return false;
    g_player.heap = heap_create();
    if (!g_player.heap) return false;
    src_setup(source, length, flags);
    const bool loaded = xm_load();
    src_close();
    if (!loaded) {
        heap_destroy(g_player.heap);
        g_player.heap = nullptr;
    }
    return loaded;
}

void song_release() {
    if (SongHeap* heap = g_player.heap) {
        g_player.heap = nullptr;
        heap_destroy(heap);
    }
    std::memset(title, 0, 4);
}

} // namespace vex
