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
    return g_player.song_active.load(std::memory_order_relaxed);
}

void out_close_device() {
    if (DevDevice* device = g_player.device) {
        g_player.device = nullptr;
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

    g_player.no_loop = (flags & MUSIC_NO_LOOP) ? 1 : 0;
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
    dev_prepare(g_player.device, g_player.ring, OUT_RING_BYTES);

    // Pre-render the whole ring on this thread; a no-loop song may already end here, and then
    // it has been released inside out_render_block.
    do {
        if (!out_render_block()) return fail_start("the song ends within the first 0.34 s");
    } while (g_player.write_block != 0);

    g_player.stop_request.store(0, std::memory_order_relaxed);
    if (!dev_submit(g_player.device)) return fail_start("no sound device");
    g_player.song_active.store(1, std::memory_order_relaxed);
    if (!out_thread_start(g_player.thread, out_thread_main))
        return fail_start("cannot start the output thread");
    return &g_player.device;
}

void music_stop(void) {
    player_release();
}

} // extern "C"
