// Arbitrary bytes through the memory source: the loader must accept or refuse them without
// reading outside them (libFuzzer hands over a heap copy of exactly `size` bytes), and the song
// heap must never hold more than its limit.
#include "player/song/heap.h"
#include "player/song_load.h"
#include "player/song_release.h"
#include "player/state.h"

#include <vexomarin/music.h>

#include <cstdint>
#include <cstdlib>

using namespace vex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    if (song_load(data, static_cast<uint32_t>(size), SOURCE_MEMORY) &&
        heap_bytes_used(g_player.heap) > SONG_HEAP_LIMIT)
        std::abort();
    song_release();
    return 0;
}
