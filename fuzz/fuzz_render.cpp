// Loads arbitrary bytes and renders them through a player handle while a byte-driven script
// jumps, seeks, changes the volume and varies the size of each pull, the way a program pulling
// in its own audio callback would.
//
// Input: the song's bytes, then up to 31 script bytes, then one trailer byte: bits 0..4 the
// script's length, bit 5 no loop, bit 6 one pass, bit 7 a rate of 8000 instead of 48000 (the
// most ticks per frame). A raw XM file is therefore a valid input too (its last bytes read as a
// script). Script bytes, by their top two bits:
//   00 render (low 6 bits) x 97 + 1 frames    01 jump to order (low 6 bits)
//   10 seek to (low 6 bits) x 500 ms          11 volume level (low 5 bits; above 25 means unity)
// At most MAX_FRAMES frames are rendered per input, so each input's work stays bounded.
#include <vexomarin/player.h>

#include <cstdint>

namespace {

constexpr uint32_t MAX_FRAMES = 256 * 1024;
constexpr uint32_t TAIL_FRAMES = 16 * 1024; // after the script
constexpr uint32_t CHUNK_FRAMES = 6209;     // odd, so pulls fall across blocks

int16_t frames[2 * CHUNK_FRAMES];

// Renders up to count frames within the budget; false once the song is over.
bool render(VexPlayer* player, uint32_t count, uint32_t& budget) {
    while (count > 0 && budget > 0) {
        uint32_t n = count < CHUNK_FRAMES ? count : CHUNK_FRAMES;
        if (n > budget) n = budget;
        const size_t got = vex_player_render_s16(player, frames, n);
        budget -= n;
        count -= n;
        if (got < n) return false;
    }
    return budget > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t trailer = data[size - 1];
    size_t script_bytes = trailer & 31;
    if (script_bytes > size - 1) script_bytes = size - 1;
    const size_t song_bytes = size - 1 - script_bytes;
    const uint8_t* script = data + song_bytes;
    uint32_t flags = VEX_PLAY_LOOP;
    if (trailer & 32) flags |= VEX_PLAY_NO_LOOP;
    if (trailer & 64) flags |= VEX_PLAY_ONE_PASS;

    VexSong* song = nullptr;
    VexPlayer* player = nullptr;
    if (vex_song_load(data, song_bytes, &song) != VEX_OK) return 0;
    if (vex_player_create(song, (trailer & 128) ? 8000 : 48000, flags, &player) != VEX_OK) {
        vex_song_free(song);
        return 0;
    }
    uint32_t budget = MAX_FRAMES;
    bool playing = true;
    for (size_t i = 0; i < script_bytes && playing; ++i) {
        const uint8_t b = script[i];
        switch (b >> 6) {
        case 0: playing = render(player, (b & 63) * 97u + 1u, budget); break;
        case 1: vex_player_jump_to_order(player, b & 63); break;
        case 2: vex_player_seek_ms(player, (b & 63) * 500u, nullptr); break;
        default: vex_player_set_volume(player, b & 31); break;
        }
    }
    if (playing) render(player, TAIL_FRAMES, budget);
    VexNoteEvent events[8];
    vex_player_note_events(player, events, 8);
    vex_player_free(player);
    vex_song_free(song);
    return 0;
}
