// The read-only song view, kept for existing callers: one song handle and its records as
// <vexomarin/player.h> gives them (vex_song_info, vex_song_pattern, vex_song_instrument,
// vex_song_sample), copied into the view's older records.
#include "player/core/last_error.h"
#include "player/core/song_load.h"
#include "player/song/loader.h"

#include <vexomarin/player.h>
#include <vexomarin/song_view.h>

#include <cstring>

namespace {

static_assert(sizeof(VexCell) == MUSIC_VIEW_CELL_BYTES);

// The song open for viewing, and its title (kept when the load fails). Application thread.
VexSong* view_song = nullptr;
char view_title[24];

} // namespace

extern "C" {

int music_view_open(const void* source, uint32_t length, uint32_t flags) {
    music_view_close();
    vex::LoadFailure failure;
    const int result = vex::song_load_source(source, length, flags, &view_song, failure);
    vex::set_last_error(failure.code, failure.text);
    std::memcpy(view_title, failure.title, sizeof view_title);
    return result == VEX_OK;
}

const char* music_view_title(void) {
    return view_title;
}

int music_view_song(MusicViewSong* out) {
    VexSongInfo s;
    if (!out || vex_song_info(view_song, &s) != VEX_OK) return 0;
    *out =
        MusicViewSong{s.channels, s.orders, s.restart_position, s.patterns, s.instruments, s.flags,
                      s.speed,    s.bpm,    s.order_table};
    return 1;
}

int music_view_pattern(uint32_t pattern, MusicViewPattern* out) {
    VexPattern p;
    if (!out || vex_song_pattern(view_song, pattern, &p) != VEX_OK) return 0;
    *out = MusicViewPattern{p.rows, p.packed_size, reinterpret_cast<const uint8_t*>(p.cells)};
    return 1;
}

int music_view_instrument(uint32_t instrument, MusicViewInstrument* out) {
    VexInstrument i;
    if (!out || vex_song_instrument(view_song, instrument, &i) != VEX_OK) return 0;
    *out = MusicViewInstrument{i.samples, i.fadeout, i.volume_envelope_flags,
                               i.panning_envelope_flags};
    return 1;
}

int music_view_sample(uint32_t instrument, uint32_t slot, MusicViewSample* out) {
    VexSample s;
    if (!out || vex_song_sample(view_song, instrument, slot, &s) != VEX_OK) return 0;
    *out = MusicViewSample{s.length,   s.loop_start, s.loop_length, s.loop_type,
                           s.volume,   s.finetune,   s.panning,     s.relative_note,
                           s.is_16bit, s.packing,    s.frames};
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
