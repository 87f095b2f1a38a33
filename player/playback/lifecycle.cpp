// Starting and stopping playback: the two operations that own the sound device and the output
// thread. Both run on the application's thread; while a song plays, the output thread owns the
// song state and only atomic words cross between the two.
#include "player/playback/lifecycle.h"
#include "player/base/build_options.h"
#include "player/base/mix_rate.h"
#include "player/base/thread.h"
#include "player/core/last_error.h"
#include "player/core/player_state.h"
#include "player/core/pull.h"
#include "player/core/song_load.h"
#include "player/device/device.h"
#include "player/playback/output_thread.h"
#include "player/playback/ring_block.h"
#include "player/playback/song_release.h"
#include "player/playback/state.h"
#include "player/song/loader.h"
#include "player/song/module.h"

#include <vexomarin/music.h>
#include <vexomarin/player.h>

#include <atomic>
#include <cstring>

namespace vex {

namespace {

// The operations are for one application thread; a start or stop made from a second thread
// while one runs waits for it instead of sharing the player's state with it.
std::atomic_flag starting_or_stopping = ATOMIC_FLAG_INIT;
struct OneAtATime {
    OneAtATime() {
        while (starting_or_stopping.test_and_set(std::memory_order_acquire)) out_sleep_ms(0);
    }
    ~OneAtATime() { starting_or_stopping.clear(std::memory_order_release); }
};

void* fail_start(int code, const char* why) {
    player_release();
    set_last_error(code, why);
    return nullptr;
}

// The song's facts, for the getters on the application thread (the song itself belongs to the
// rendering thread, which frees it when the song ends).
void copy_facts(const VexSong& song) {
    const Module& m = song.module;
    g_player.channel_count = m.channel_count;
    g_player.song_length = m.song_length;
    g_player.info = {m.channel_count, m.song_length, m.pattern_count,    m.instrument_count & 0xFFu,
                     m.default_speed, m.default_bpm, m.restart_position, song_pass_frames(song)};
    std::memcpy(title, song.title, sizeof title);
}

} // namespace

bool player_song_active() {
    return g_player.song_active.load(std::memory_order_acquire);
}

void out_close_device() {
    if (DevDevice* device = g_player.device) {
        g_player.device = nullptr;
        // The application thread may be reading the heard clock off this device: it lets go
        // within a few instructions, and no new read starts. A real sleep, not a yield: the
        // output thread may run at real-time priority on the reader's core.
        g_player.heard_device.store(nullptr, std::memory_order_seq_cst);
        while (g_player.heard_readers.load(std::memory_order_seq_cst) != 0) out_sleep_ms(1);
        dev_close(device);
    }
}

void player_release() {
    if (g_player.thread.joinable) {
        g_player.stop_request.store(1, std::memory_order_relaxed);
        out_thread_join(g_player.thread);
    }
    out_close_device();
    song_release();
}

} // namespace vex

using namespace vex;

namespace {
// The device plays what is ready (the ring, or the pull) and the output thread runs.
void* submit_and_run();
} // namespace

extern "C" {

void* music_start(const void* source, uint32_t length, uint32_t flags) {
    const OneAtATime one;
    player_release();
    player_reset();
    if (!source) {
        set_last_error(VEX_ERROR_NO_SONG, VEX_FAILURE_TEXT("no song given"));
        return nullptr;
    }

    g_player.paused.store((flags & MUSIC_START_PAUSED) ? 1 : 0, std::memory_order_relaxed);
    if (g_player.master_volume.load(std::memory_order_relaxed) == 0)
        g_player.master_volume.store(MASTER_VOLUME_UNITY, std::memory_order_relaxed);

    // A device that did not open is noticed when the ring is submitted.
    const bool low_latency = LOW_LATENCY && (flags & MUSIC_LOW_LATENCY) != 0;
    g_player.device = dev_open(low_latency);
    LoadFailure failure;
    VexSong* song = nullptr;
    VexPlayer* player = nullptr;
    if (song_load_source(source, length, flags, &song, failure) != VEX_OK) {
        // A failed start leaves the title empty.
        player_release();
        set_last_error(failure.code, failure.text);
        return nullptr;
    }
    // The song and the rate are good: only memory can fail here.
    // Watched: the note starts of each block go into its record, with their frames. A program
    // that reads no channel states (the intro, built for size) goes without.
    const PlayerWatch* watch = NOTE_EVENTS ? &PLAYER_WATCH : nullptr;
    if (player_create(song, MIX_RATE, flags & (MUSIC_NO_LOOP | MUSIC_ONE_PASS), watch, &player) !=
        VEX_OK) {
        vex_song_free(song);
        return fail_start(VEX_ERROR_OUT_OF_MEMORY, VEX_FAILURE_TEXT("out of memory"));
    }
    g_player.song = song;
    g_player.player = player;
    copy_facts(*song);
    set_last_error(VEX_OK, "");
    dev_prepare(g_player.device, g_player.ring, OUT_RING_BYTES);

    // Low latency where the device pulls: it renders each piece as it asks for it. A program
    // that never asks for it (the intro, built for size) leaves the code out.
    if constexpr (LOW_LATENCY) {
        if (low_latency && dev_set_pull(g_player.device, out_pull, nullptr)) {
            g_player.pulled = true;
            const uint32_t volume = g_player.master_volume.load(std::memory_order_relaxed);
            player->volume = player->volume_from = volume;
            g_player.applied_volume = volume;
            return submit_and_run();
        }
    }

    // Pre-render the whole ring on this thread. A no-loop song that ends here fails the start; a
    // pass that ends here plays, the rest of the ring silent, and is released once heard.
    do {
        const int32_t b = g_player.write_block;
        const RenderedBlock rendered = out_render_block();
        if (!rendered.written)
            return fail_start(VEX_ERROR_ENDS_AT_ONCE,
                              VEX_FAILURE_TEXT("the song ends within the first 0.34 s"));
        if (rendered.ended)
            g_player.tail_end_bytes.store(out_sound_end_bytes(0, b, rendered.frames),
                                          std::memory_order_relaxed);
    } while (g_player.write_block != 0);
    return submit_and_run();
}

void music_stop(void) {
    const OneAtATime one;
    player_release();
}

} // extern "C"

namespace {

void* submit_and_run() {
    g_player.stop_request.store(0, std::memory_order_relaxed);
    if (!dev_submit(g_player.device))
        return fail_start(VEX_ERROR_NO_DEVICE, VEX_FAILURE_TEXT("no sound device"));
    g_player.heard_device.store(g_player.device, std::memory_order_seq_cst);
    g_player.song_active.store(1, std::memory_order_relaxed);
    if (!out_thread_start(g_player.thread, out_thread_main))
        return fail_start(VEX_ERROR_THREAD, VEX_FAILURE_TEXT("cannot start the output thread"));
    return &g_player.device;
}

} // namespace
