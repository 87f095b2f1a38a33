// Arbitrary bytes through the memory source: the loader must accept or refuse them without
// reading outside them (libFuzzer hands over a heap copy of exactly `size` bytes), the song heap
// must never hold more than its limit, and a refusal must name a known error.
#include "player/song/heap.h"
#include "player/song/module.h"

#include <vexomarin/player.h>

#include <cstdint>
#include <cstdlib>

using namespace vex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VexSong* song = nullptr;
    const int result = vex_song_load(data, size, &song);
    if (result < 0 || result >= VEX_ERROR_COUNT || (result == VEX_OK) != (song != nullptr))
        std::abort();
    if (song && heap_bytes_used(song->heap) > SONG_HEAP_LIMIT) std::abort();
    vex_song_free(song);
    return 0;
}
