// The read-only song view: the loaded song's records copied field by field into the public
// records, so the tools need none of the player's own.
#include "player/song/module.h"
#include "player/song_load.h"
#include "player/state.h"

#include <vexomarin/song_view.h>

using namespace vex;

// Pattern cells and sample slots reach the tools in the player's own layout and numbering, so a
// constant that differs on the two sides must stop the build.
static_assert(sizeof(Cell) == MUSIC_VIEW_CELL_BYTES);
static_assert(MAX_SAMPLES_PER_INSTRUMENT == MUSIC_VIEW_SAMPLE_SLOTS);
static_assert(FLAG_LINEAR_FREQUENCIES == MUSIC_VIEW_LINEAR_FREQUENCIES);

namespace {

bool open() {
    // song_release sets the heap to null, so after a reset the song, pattern, instrument and
    // sample queries return 0.
    return g_player.heap != nullptr;
}

uint32_t instrument_total() {
    // Just the low byte counts: a stored 0x0102 gives 2 instruments.
    return g_module.instrument_count & 0xFF;
}

const Sample* sample_at(uint32_t instrument, uint32_t slot) {
    // The range checks come before the table access. A null result also stands for an empty slot
    // inside the range.
    if (!open() || instrument >= instrument_total() || slot >= MAX_SAMPLES_PER_INSTRUMENT)
        return nullptr;
    return g_module.instruments[instrument].samples[slot];
}

} // namespace

extern "C" {

int music_view_open(const void* source, uint32_t length, uint32_t flags) {
    // The reset comes first, so the previous song is gone even when this load fails.
    player_reset();
    return song_load(source, length, flags) ? 1 : 0;
}

const char* music_view_title(void) {
    // This is the player's own text, not a copy, and needs no loaded song; a reset on the
    // application thread empties it.
    return title;
}

int music_view_song(MusicViewSong* out) {
    if (!open()) return 0;
    const Module& m = g_module;
    *out = MusicViewSong{m.channel_count, m.song_length,      m.restart_position,
                         m.pattern_count, instrument_total(), m.flags,
                         m.default_speed, m.default_bpm,      m.order_table};
    return 1;
}

int music_view_pattern(uint32_t pattern, MusicViewPattern* out) {
    // On failure the caller's record stays unwritten.
    if (!open() || pattern >= g_module.pattern_count) return 0;
    const Pattern& p = g_module.patterns[pattern];
    *out = MusicViewPattern{p.row_count, p.packed_size, reinterpret_cast<const uint8_t*>(p.cells)};
    return 1;
}

int music_view_instrument(uint32_t instrument, MusicViewInstrument* out) {
    if (!open() || instrument >= instrument_total()) return 0;
    const Instrument& ins = g_module.instruments[instrument];
    uint32_t count = 0;
    // Counts the filled slots, which may have gaps: with slots 0 and 5 filled the count is 2, so a
    // tool has to try each slot instead of stopping at the count.
    for (const Sample* s : ins.samples) count += s != nullptr;
    *out = MusicViewInstrument{count, ins.fadeout, ins.volume_envelope_flags,
                               ins.panning_envelope_flags};
    return 1;
}

int music_view_sample(uint32_t instrument, uint32_t slot, MusicViewSample* out) {
    const Sample* s = sample_at(instrument, slot);
    if (!s) return 0;
    *out = MusicViewSample{s->length,   s->loop_start, s->loop_length, s->loop_type,
                           s->volume,   s->finetune,   s->panning,     s->relative_note,
                           s->is_16bit, s->packing,    s->data};
    return 1;
}

void music_view_close(void) {
    // Cells and sample data went out as pointers, not copies; treat them as gone once the heap is
    // destroyed here.
    player_reset();
}

} // extern "C"
