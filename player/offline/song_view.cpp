// The read-only song view: a song handle of its own, its records copied field by field into the
// public records, so the tools need none of the player's own.
#include "player/core/song_load.h"
#include "player/core/last_error.h"
#include "player/song/loader.h"
#include "player/song/module.h"

#include <vexomarin/player.h>
#include <vexomarin/song_view.h>

#include <cstring>

using namespace vex;

// Loads one song into a file-wide handle and answers queries by filling the caller's structs from
// its module. music_view_open must succeed first; without an open song the struct queries return 0
// and leave the output untouched. A pattern's cells are handed out as a pointer into the song, not
// a copy, so they last only until the next open or close.
static_assert(sizeof(Cell) == MUSIC_VIEW_CELL_BYTES);
static_assert(MAX_SAMPLES_PER_INSTRUMENT == MUSIC_VIEW_SAMPLE_SLOTS);
// The module's flags go out unconverted, so the public bit must have the same value.
static_assert(FLAG_LINEAR_FREQUENCIES == MUSIC_VIEW_LINEAR_FREQUENCIES);

namespace {

// The song open for viewing, and its title (kept when the load fails). Application thread.
VexSong* view_song = nullptr;
char view_title[24];

// Only the low 8 bits count: 0x0102 gives 2. Dereferences view_song, so callers test it first.
uint32_t instrument_total() {
    return view_song->module.instrument_count & 0xFF;
}

// Null covers no song, an index out of range and an empty slot alike, so music_view_sample returns
// 0 for each.
const Sample* sample_at(uint32_t instrument, uint32_t slot) {
    if (!view_song || instrument >= instrument_total() || slot >= MAX_SAMPLES_PER_INSTRUMENT)
        return nullptr;
    return view_song->module.instruments[instrument].samples[slot];
}

} // namespace

extern "C" {

int music_view_open(const void* source, uint32_t length, uint32_t flags) {
    // Frees the previous song before its handle is overwritten; a failed open therefore does not
    // bring it back.
    music_view_close();
    LoadFailure failure;
    const int result = song_load_source(source, length, flags, &view_song, failure);
    set_last_error(failure.code, failure.text);
    if (result != VEX_OK) {
        std::memcpy(view_title, failure.title, sizeof view_title);
        return 0;
    }
    std::memcpy(view_title, view_song->title, sizeof view_title);
    return 1;
}

const char* music_view_title(void) {
    return view_title;
}

int music_view_song(MusicViewSong* out) {
    if (!view_song || !out) return 0;
    const Module& m = view_song->module;
    *out = MusicViewSong{m.channel_count, m.song_length,      m.restart_position,
                         m.pattern_count, instrument_total(), m.flags,
                         m.default_speed, m.default_bpm,      m.order_table};
    return 1;
}

int music_view_pattern(uint32_t pattern, MusicViewPattern* out) {
    if (!view_song || !out || pattern >= view_song->module.pattern_count) return 0;
    const Pattern& p = view_song->module.patterns[pattern];
    *out = MusicViewPattern{p.row_count, p.packed_size, reinterpret_cast<const uint8_t*>(p.cells)};
    return 1;
}

int music_view_instrument(uint32_t instrument, MusicViewInstrument* out) {
    if (!view_song || !out || instrument >= instrument_total()) return 0;
    const Instrument& ins = view_song->module.instruments[instrument];
    uint32_t count = 0;
    // Counts filled slots, not the highest one: samples in slots 0 and 3 give 2, so a caller must
    // try every slot.
    for (const Sample* s : ins.samples) count += s != nullptr;
    *out = MusicViewInstrument{count, ins.fadeout, ins.volume_envelope_flags,
                               ins.panning_envelope_flags};
    return 1;
}

int music_view_sample(uint32_t instrument, uint32_t slot, MusicViewSample* out) {
    const Sample* s = sample_at(instrument, slot);
    if (!s || !out) return 0;
    *out = MusicViewSample{s->length,   s->loop_start, s->loop_length, s->loop_type,
                           s->volume,   s->finetune,   s->panning,     s->relative_note,
                           s->is_16bit, s->packing,    s->data};
    return 1;
}

// Also runs at the start of each open, so vex_song_free gets null when nothing is open. Clearing
// the handle keeps a second close from freeing the song twice.
void music_view_close(void) {
    vex_song_free(view_song);
    view_song = nullptr;
    std::memset(view_title, 0, sizeof view_title);
}

} // extern "C"
