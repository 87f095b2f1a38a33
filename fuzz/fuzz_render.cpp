// Loads arbitrary bytes and renders them offline while a byte-driven script jumps, pauses and
// changes the volume between blocks, the way the application thread would during playback.
//
// Input: the song's bytes, then up to 31 script bytes, then one trailer byte: bits 0..4 the
// script's length, bit 5 MUSIC_NO_LOOP, bit 6 MUSIC_START_PAUSED. A raw XM file is therefore a
// valid input too (its last bytes read as a script). Script bytes, by their top two bits:
//   00 render (low 6 bits + 1) blocks    01 jump to order (low 6 bits)
//   10 pause (bit 0 set) or resume       11 volume level (low 5 bits; above 25 means unity)
// At most MAX_BLOCKS blocks are rendered per input, so each input's work stays bounded.
#include "player/state.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <cstdint>

using namespace vex;

namespace {

constexpr uint32_t MAX_BLOCKS = 256;
constexpr uint32_t TAIL_BLOCKS = 16; // after the script: lets its last jump reach the sequencer

uint8_t block[MUSIC_RENDER_BLOCK_BYTES];

// Renders up to `count` blocks within the budget; false once the song is over.
bool render(uint32_t count, uint32_t& budget) {
    for (; count > 0 && budget > 0; --count, --budget)
        if (!music_render_block(block, nullptr)) return false;
    return budget > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > UINT32_MAX) return 0;
    const uint8_t trailer = data[size - 1];
    size_t script_bytes = trailer & 31;
    if (script_bytes > size - 1) script_bytes = size - 1;
    const size_t song_bytes = size - 1 - script_bytes;
    const uint8_t* script = data + song_bytes;
    uint32_t flags = SOURCE_MEMORY;
    if (trailer & 32) flags |= MUSIC_NO_LOOP;
    if (trailer & 64) flags |= MUSIC_START_PAUSED;

    if (!music_render_open(data, static_cast<uint32_t>(song_bytes), flags, 25)) return 0;
    uint32_t budget = MAX_BLOCKS;
    bool playing = true;
    for (size_t i = 0; i < script_bytes && playing; ++i) {
        const uint8_t b = script[i];
        switch (b >> 6) {
        case 0: playing = render((b & 63) + 1u, budget); break;
        case 1: music_jump_to_order(b & 63); break;
        case 2: g_player.paused.store(b & 1, std::memory_order_relaxed); break;
        default: music_set_volume(b & 31); break;
        }
    }
    if (playing) render(TAIL_BLOCKS, budget);
    music_render_close();
    return 0;
}
