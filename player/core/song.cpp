// Song handles: loading into a heap of the song's own, the facts and names, and the scan of one
// pass that gives its length.
#include "player/base/build_options.h"
#include "player/base/mix_rate.h"
#include "player/core/player_state.h"
#include "player/core/pull.h"
#include "player/core/song_load.h"
#include "player/engine/sequencer.h"
#include "player/song/heap.h"
#include "player/song/loader.h"
#include "player/song/module.h"
#include "player/song/source.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>
#include <vexomarin/player.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace vex {

namespace {

// A pass that has not ended within an hour counts as not known.
constexpr uint64_t SCAN_LIMIT_SECONDS = 3600;
constexpr uint32_t SCAN_RATE = MIX_RATE; // the rate of the pass a load scans

// vex_song_pattern hands the song's own Cell array out as VexCell, so a difference in size or
// alignment would put every cell after the first in the wrong place.
static_assert(sizeof(VexCell) == sizeof(Cell) && alignof(VexCell) == alignof(Cell));
// The scan stores the public end codes in the song's PassScan and vex_song_info passes them on
// untranslated, so the two constants must stay equal.
static_assert(PASS_NO_END == VEX_PASS_NO_END);

// The name without the spaces that pad it.
void trimmed(char* out, const char* name, size_t size) {
    // A name may fill its field with no terminator, so at most size - 1 bytes are read, which also
    // leaves room for the zero. "AB" and two spaces gives 4 here, then 2; a name of spaces alone
    // comes out empty.
    size_t n = strnlen(name, size - 1);
    while (n > 0 && name[n - 1] == ' ') --n;
    std::memcpy(out, name, n);
    out[n] = 0;
}

// For the failures before or after the loader's own: text is a short literal.
int fail(LoadFailure& failure, int code, const char* text) {
    failure.code = code;
    failure.title[0] = 0;
    // Nothing checks the length here: text must fit failure.text with its terminator.
    std::strcpy(failure.text, text);
    return code;
}

// Runs after success as well as failure, so the report of a loaded song carries its title. Whole
// arrays are copied, which the asserts on their sizes allow.
void tell(const LoadFailure& failure, int result, VexLoadReport* report) {
    if (!report) return;
    static_assert(sizeof report->reason == sizeof failure.text);
    static_assert(sizeof report->title == sizeof failure.title);
    report->error = result;
    std::memcpy(report->reason, failure.text, sizeof report->reason);
    std::memcpy(report->title, failure.title, sizeof report->title);
}

} // namespace

void song_hold(const VexSong& song) {
    // Relaxed is enough: the caller already has a hold, so the count cannot reach zero meanwhile.
    song.holders.fetch_add(1, std::memory_order_relaxed);
}

void song_release(const VexSong& song) {
    // fetch_sub returns the count before the drop. With a handle and one player, the first to let
    // go sees 2 and leaves, the second sees 1 and frees. The acquire and release make the other
    // threads' last use of the song happen before the freeing.
    if (song.holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    auto& last = const_cast<VexSong&>(song);
    // The heap goes first because its pointer is kept in the song. The song itself was built in a
    // calloc block, hence the destructor called by hand and free instead of delete.
    if (last.heap) heap_destroy(last.heap);
    last.~VexSong();
    std::free(&last);
}

int song_load_source(const void* source, uint32_t length, uint32_t flags, VexSong** out,
                     LoadFailure& failure) {
    *out = nullptr;
    if (!source) return fail(failure, VEX_ERROR_NO_SONG, VEX_FAILURE_TEXT("no song given"));
    void* block = std::calloc(1, sizeof(VexSong));
    VexSong* song = block ? new (block) VexSong{} : nullptr;
    // Each step runs only if the one before gave something, so the single test of heap covers all
    // three allocations; free accepts the null song.
    SongHeap* heap = song ? heap_create() : nullptr;
    if (!heap) {
        std::free(song);
        return fail(failure, VEX_ERROR_OUT_OF_MEMORY, VEX_FAILURE_TEXT("out of memory"));
    }
    song->heap = heap;
    // This one hold is the caller's handle. It must be counted before the failure paths below,
    // where vex_song_free drops it and so frees song and heap together.
    song->holders.store(1, std::memory_order_relaxed);
    InputSource in; // its file cache: 8 KiB of stack for the load's time
    src_setup(in, source, length, flags);
    const bool loaded = xm_load(in, heap, *song, failure);
    src_close(in);
    // Copied before the result is looked at, so a failed load can still report the title if it got
    // that far, and before vex_song_free takes the song's memory away.
    std::memcpy(failure.title, song->title, sizeof failure.title);
    if (!loaded) {
        vex_song_free(song);
        return failure.code;
    }
    PassScan pass{};
    // The limit is 3600 * 48000 = 172800000 frames. The scan needs the loaded module, and *out is
    // set only after it, so a caller never gets a song without its pass.
    if (!song_scan_pass(*song, SCAN_RATE, SCAN_LIMIT_SECONDS * SCAN_RATE, pass)) {
        vex_song_free(song);
        return fail(failure, VEX_ERROR_OUT_OF_MEMORY, VEX_FAILURE_TEXT("out of memory"));
    }
    song->pass = pass;
    *out = song;
    return VEX_OK;
}

// Steps the sequencer of a temporary player and adds up the tick lengths; nothing is mixed.
bool song_scan_pass(const VexSong& song, uint32_t rate, uint64_t max_frames, PassScan& out) {
    VexPlayer* player = nullptr;
    if (player_create(&song, rate, VEX_PLAY_ONE_PASS, nullptr, &player) != VEX_OK) return false;
    PlayState& play = player->play;
    uint64_t frames = 0;
    bool ended = false;
    // A header's tempo of thousands makes ticks of a frame: an hour of them would take the load
    // half a minute. The tick count stops it long after any real song's pass has ended.
    for (uint32_t ticks = 0; frames < max_frames && ticks < VEX_PASS_MAX_TICKS; ++ticks) {
        // The step that reports the end adds no frames. Stopping at a limit leaves ended false,
        // and the count may then overshoot: with ticks of 960 frames and a limit of 1000 it stops
        // at 1920.
        if ((ended = !seq_tick_step(play))) break;
        frames += play.song.samples_per_tick; // read after the step, as the renderer does
    }
    // Starts as a pass with no known end and no loop target; only an end the sequencer reported
    // changes that.
    out = PassScan{frames, play.pass.rows, VEX_PASS_NO_END, -1, -1};
    if (ended && play.pass.end == PassEnd::order_list) out.end = VEX_PASS_ENDS;
    if (ended && play.pass.end == PassEnd::goes_back) {
        out.end = VEX_PASS_GOES_BACK;
        out.loop_order = play.pass.end_order;
        out.loop_row = play.pass.end_row;
    }
    // play refers into the player, so everything needed from it has been copied to out by now.
    vex_player_free(player);
    return true;
}

bool song_pass_within(const VexSong& song, uint64_t max_frames, PassScan& out) {
    const bool ended = song.pass.end != VEX_PASS_NO_END;
    // A pass that ended is the answer for any limit it fits in: 5000000 frames serve a limit of
    // 6000000, but one of 4000000 needs a new scan. One that did not end answers only for the very
    // limit the load used.
    if (ended ? song.pass.frames <= max_frames : max_frames == SCAN_LIMIT_SECONDS * SCAN_RATE) {
        out = song.pass;
        return true;
    }
    return song_scan_pass(song, SCAN_RATE, max_frames, out);
}

} // namespace vex

using namespace vex;

extern "C" {

int vex_song_load(const void* data, size_t bytes, VexSong** out) {
    return vex_song_load_reported(data, bytes, out, nullptr);
}

int vex_song_load_file(const char* path, VexSong** out) {
    return vex_song_load_file_reported(path, out, nullptr);
}

int vex_song_load_reported(const void* data, size_t bytes, VexSong** out, VexLoadReport* report) {
    LoadFailure failure{};
    int result;
    if (!out) {
        result = fail(failure, VEX_ERROR_ARGUMENT, VEX_FAILURE_TEXT("no place for the song"));
    } else if (bytes > SONG_HEAP_LIMIT) {
        // The sources count in 32 bits; a song that large would not fit the heap anyway.
        *out = nullptr;
        result = fail(failure, VEX_ERROR_TOO_LARGE, VEX_FAILURE_TEXT("larger than 256 MiB"));
    } else {
        // The size test above must come before this cast: 2^32 + 100 bytes would otherwise be
        // loaded as 100.
        result = song_load_source(data, static_cast<uint32_t>(bytes), SOURCE_MEMORY, out, failure);
    }
    tell(failure, result, report);
    return result;
}

int vex_song_load_file_reported(const char* path, VexSong** out, VexLoadReport* report) {
    LoadFailure failure{};
    const int result =
        out ? song_load_source(path, 0, SOURCE_FILE, out, failure)
            : fail(failure, VEX_ERROR_ARGUMENT, VEX_FAILURE_TEXT("no place for the song"));
    tell(failure, result, report);
    return result;
}

// Gives up the handle's hold only; a player still using the song keeps it alive.
void vex_song_free(VexSong* song) {
    if (song) song_release(*song);
}

int vex_song_info(const VexSong* song, VexSongInfo* out) {
    if (!song || !out) return VEX_ERROR_ARGUMENT;
    const Module& m = song->module;
    *out = VexSongInfo{};
    out->channels = m.channel_count;
    out->orders = m.song_length;
    out->patterns = m.pattern_count;
    // The count is the low byte alone; the instrument and sample lookups below mask it the same
    // way and must agree with this.
    out->instruments = m.instrument_count & 0xFFu;
    out->speed = m.default_speed;
    out->bpm = m.default_bpm;
    out->restart_position = m.restart_position;
    out->linear = (m.flags & FLAG_LINEAR_FREQUENCIES) ? 1 : 0;
    trimmed(out->title, song->title, sizeof out->title);
    trimmed(out->tracker, song->tracker, sizeof out->tracker);
    std::memcpy(out->title_raw, song->title, sizeof out->title_raw);
    std::memcpy(out->tracker_raw, song->tracker, sizeof out->tracker_raw);
    out->pass_frames = song_pass_frames(*song);
    // The frames counted even where the scan stopped at its limit, so it is a length only together
    // with pass_end.
    out->pass_counted = song->pass.frames;
    out->pass_rows = song->pass.rows;
    out->pass_end = song->pass.end;
    out->pass_loop_order = song->pass.loop_order;
    out->pass_loop_row = song->pass.loop_row;
    out->order_table = m.order_table;
    out->flags = m.flags;
    out->version = song->version;
    return VEX_OK;
}

// Zero stands for a null song, a rate out of range, a player that could not be allocated and a
// pass with no known end alike.
uint64_t vex_song_pass_frames(const VexSong* song, uint32_t rate) {
    if (!song || rate < PLAYER_RATE_MIN || rate > PLAYER_RATE_MAX) return 0;
    if (rate == SCAN_RATE) return song_pass_frames(*song);
    // The same ticks at any rate, each as long as the rate makes it: counted again at this one.
    PassScan pass{};
    // The limit grows with the rate so that it stays one hour: 158760000 frames at 44100.
    if (!song_scan_pass(*song, rate, SCAN_LIMIT_SECONDS * rate, pass)) return 0;
    return pass.end == VEX_PASS_NO_END ? 0 : pass.frames;
}

// The cells are lent, not copied: they are valid only while the song is held. On an error out is
// left untouched.
int vex_song_pattern(const VexSong* song, uint32_t pattern, VexPattern* out) {
    if (!song || !out || pattern >= song->module.pattern_count) return VEX_ERROR_ARGUMENT;
    const Pattern& p = song->module.patterns[pattern];
    *out = VexPattern{p.row_count, p.packed_size, reinterpret_cast<const VexCell*>(p.cells)};
    return VEX_OK;
}

int vex_song_instrument(const VexSong* song, uint32_t instrument, VexInstrument* out) {
    if (!song || !out || instrument >= (song->module.instrument_count & 0xFFu))
        return VEX_ERROR_ARGUMENT;
    const Instrument& ins = song->module.instruments[instrument];
    *out = VexInstrument{};
    trimmed(out->name, song->names[instrument].instrument, sizeof out->name);
    // Counts the filled slots, which need not be the first ones: slots 0 and 3 filled gives 2, so
    // the count is no bound for slot numbers.
    for (const Sample* s : ins.samples) out->samples += s != nullptr;
    out->fadeout = ins.fadeout;
    out->volume_envelope_flags = ins.volume_envelope_flags;
    out->panning_envelope_flags = ins.panning_envelope_flags;
    out->keymap = ins.keymap;
    return VEX_OK;
}

int vex_song_sample(const VexSong* song, uint32_t instrument, uint32_t slot, VexSample* out) {
    // The name lookup doubles as the check of song, instrument and slot: a name means the slot is
    // filled, which the dereference below relies on.
    const char* name = vex_song_sample_name(song, instrument, slot);
    if (!name || !out) return VEX_ERROR_ARGUMENT;
    const Sample& s = *song->module.instruments[instrument].samples[slot];
    *out = VexSample{};
    trimmed(out->name, name, sizeof out->name);
    out->length = s.length;
    out->loop_start = s.loop_start;
    out->loop_length = s.loop_length;
    out->loop_type = s.loop_type;
    out->volume = s.volume;
    out->finetune = s.finetune;
    out->panning = s.panning;
    out->relative_note = s.relative_note;
    out->is_16bit = s.is_16bit;
    out->packing = s.packing;
    out->frames = s.data;
    return VEX_OK;
}

const char* vex_song_instrument_name(const VexSong* song, uint32_t instrument) {
    if (!song || instrument >= (song->module.instrument_count & 0xFFu)) return nullptr;
    return song->names[instrument].instrument;
}

// The range checks come before the slot is read, as both numbers index arrays. An empty slot gives
// null, while a sample with a blank name still gives a string, untrimmed and owned by the song.
const char* vex_song_sample_name(const VexSong* song, uint32_t instrument, uint32_t sample) {
    if (!song || instrument >= (song->module.instrument_count & 0xFFu) ||
        sample >= MAX_SAMPLES_PER_INSTRUMENT ||
        !song->module.instruments[instrument].samples[sample])
        return nullptr;
    return song->names[instrument].samples[sample];
}

} // extern "C"
