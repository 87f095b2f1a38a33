// Song handles: loading into a heap of the song's own, the facts and names, and the scan of one
// pass that gives its length.
#include "player/core/build_options.h"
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
constexpr uint64_t SCAN_LIMIT_FRAMES = uint64_t{48000} * 3600;

// For the failures before or after the loader's own: text is a short literal.
int fail(LoadFailure& failure, int code, const char* text) {
    failure.code = code;
    failure.title[0] = 0;
    std::strcpy(failure.text, text);
    return code;
}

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
    song.holders.fetch_add(1, std::memory_order_relaxed);
}

void song_release(const VexSong& song) {
    if (song.holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    auto& last = const_cast<VexSong&>(song);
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
    SongHeap* heap = song ? heap_create() : nullptr;
    if (!heap) {
        std::free(song);
        return fail(failure, VEX_ERROR_OUT_OF_MEMORY, VEX_FAILURE_TEXT("out of memory"));
    }
    song->heap = heap;
    song->holders.store(1, std::memory_order_relaxed);
    InputSource in; // its file cache: 8 KiB of stack for the load's time
    src_setup(in, source, length, flags);
    const bool loaded = xm_load(in, heap, *song, failure);
    src_close(in);
    std::memcpy(failure.title, song->title, sizeof failure.title);
    if (!loaded) {
        vex_song_free(song);
        return failure.code;
    }
    PassScan pass{};
    if (!song_scan_pass(*song, SCAN_LIMIT_FRAMES, pass)) {
        vex_song_free(song);
        return fail(failure, VEX_ERROR_OUT_OF_MEMORY, VEX_FAILURE_TEXT("out of memory"));
    }
    song->pass_frames = pass.end == MUSIC_PASS_NO_END ? 0 : pass.frames;
    *out = song;
    return VEX_OK;
}

bool song_scan_pass(const VexSong& song, uint64_t max_frames, PassScan& out) {
    VexPlayer* player = nullptr;
    if (player_create(&song, 48000, VEX_PLAY_ONE_PASS, nullptr, &player) != VEX_OK) return false;
    PlayState& play = player->play;
    uint64_t frames = 0;
    bool ended = false;
    // A header's tempo of thousands makes ticks of a frame: an hour of them would take the load
    // half a minute. The tick count stops it long after any real song's pass has ended.
    for (uint32_t ticks = 0; frames < max_frames && ticks < MUSIC_PASS_MAX_TICKS; ++ticks) {
        if ((ended = !seq_tick_step(play))) break;
        frames += play.song.samples_per_tick; // read after the step, as the renderer does
    }
    out = PassScan{frames, play.pass.rows, MUSIC_PASS_NO_END, -1, -1};
    if (ended && play.pass.end == PassEnd::order_list) out.end = MUSIC_PASS_ENDS;
    if (ended && play.pass.end == PassEnd::goes_back) {
        out.end = MUSIC_PASS_GOES_BACK;
        out.loop_order = play.pass.end_order;
        out.loop_row = play.pass.end_row;
    }
    vex_player_free(player);
    return true;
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
    out->instruments = m.instrument_count & 0xFFu;
    out->speed = m.default_speed;
    out->bpm = m.default_bpm;
    out->restart_position = m.restart_position;
    out->linear = (m.flags & FLAG_LINEAR_FREQUENCIES) ? 1 : 0;
    std::memcpy(out->title, song->title, sizeof out->title);
    std::memcpy(out->tracker, song->tracker, sizeof out->tracker);
    out->pass_frames = song->pass_frames;
    return VEX_OK;
}

const char* vex_song_instrument_name(const VexSong* song, uint32_t instrument) {
    if (!song || instrument >= (song->module.instrument_count & 0xFFu)) return nullptr;
    return song->names[instrument].instrument;
}

const char* vex_song_sample_name(const VexSong* song, uint32_t instrument, uint32_t sample) {
    if (!song || instrument >= (song->module.instrument_count & 0xFFu) ||
        sample >= MAX_SAMPLES_PER_INSTRUMENT ||
        !song->module.instruments[instrument].samples[sample])
        return nullptr;
    return song->names[instrument].samples[sample];
}

} // extern "C"
