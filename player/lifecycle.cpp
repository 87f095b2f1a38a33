// Starting and stopping playback: the two operations that own the sound device and the output
// thread. Both run on the application's thread; while a song plays, the output thread owns the
// song state and only atomic words cross between the two.
#include "player/lifecycle.h"
#include "player/device/device.h"
#include "player/last_error.h"
#include "player/output_thread.h"
#include "player/render.h"
#include "player/song_load.h"
#include "player/song_release.h"
#include "player/state.h"
#include "player/sync.h"
#include "player/thread.h"

#include <vexomarin/music.h>

namespace vex {

namespace {

void* fail_start(const char* why) {
    player_release();
    set_last_error(why);
    return nullptr;
}

} // namespace

bool player_song_active() {
    return g_player.song_active.load(std::memory_order_acquire);
}

void out_close_device() {
    if (DevDevice* device = g_player.device) {
        g_player.device = nullptr;
        // The application thread may be reading the heard clock off this device: it lets go
        // within a few instructions, and no new read starts.
        g_player.heard_device.store(nullptr, std::memory_order_seq_cst);
        while (g_player.heard_readers.load(std::memory_order_seq_cst) != 0) out_sleep_ms(0);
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

extern "C" {

void* music_start(const void* source, uint32_t length, uint32_t flags) {
    player_release();
    player_reset();
    if (!source) {
        set_last_error("no song given");
        return nullptr;
    }

    const uint64_t pass_frames = sync_pass_frames(source, length, flags);

    g_player.no_loop = (flags & MUSIC_NO_LOOP) ? 1 : 0;
    g_player.one_pass = (flags & MUSIC_ONE_PASS) ? 1 : 0;
    g_player.paused.store((flags & MUSIC_START_PAUSED) ? 1 : 0, std::memory_order_relaxed);
    if (g_player.master_volume.load(std::memory_order_relaxed) == 0)
        g_player.master_volume.store(MASTER_VOLUME_UNITY, std::memory_order_relaxed);

    // A device that did not open is noticed when the ring is submitted.
    g_player.device = dev_open();
    if (!song_load(source, length, flags)) {
        // The loader set the title and the reason; a failed start leaves the title empty.
        player_release();
        return nullptr;
    }
    g_player.pass_frames = pass_frames;
    dev_prepare(g_player.device, g_player.ring, OUT_RING_BYTES);

    // Pre-render the whole ring on this thread. A no-loop song that ends here fails the start; a
    // pass that ends here plays, the rest of the ring silent, and is released once heard.
    do {
        const int32_t b = g_player.write_block;
        const RenderedBlock rendered = out_render_block();
        if (!rendered.written) return fail_start("the song ends within the first 0.34 s");
        if (rendered.ended) g_player.tail_end_bytes = out_sound_end_bytes(0, b, rendered.frames);
    } while (g_player.write_block != 0);

    g_player.stop_request.store(0, std::memory_order_relaxed);
    if (!dev_submit(g_player.device)) return fail_start("no sound device");
    g_player.heard_device.store(g_player.device, std::memory_order_seq_cst);
    g_player.song_active.store(1, std::memory_order_relaxed);
    if (!out_thread_start(g_player.thread, out_thread_main))
        return fail_start("cannot start the output thread");
    return &g_player.device;
}

void music_stop(void) {
    player_release();
}

} // extern "C"
