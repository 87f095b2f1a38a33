// Offline rendering: the ring's blocks pulled one at a time, without a device or a thread.
#include "player/engine/channel.h"
#include "player/engine/mixer.h"
#include "player/engine/sequencer.h"
#include "player/render.h"
#include "player/song/module.h"
#include "player/song_load.h"
#include "player/song_release.h"
#include "player/state.h"
#include "player/volume_table.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <cstring>

using namespace vex;

static_assert(MUSIC_RENDER_BLOCK_BYTES == OUT_BLOCK_BYTES);
static_assert(MUSIC_RENDER_BLOCK_FRAMES == OUT_BLOCK_FRAMES);

namespace {

MusicTraceFunction trace_function = nullptr;

// Runs as the sequencer's trace hook and gathers the song's place, the channel's state and its
// voice's final values into one line on the stack, so the callback must copy what it wants to
// keep.
void trace_channel(uint32_t index, void* user) {
    const MusicChannel& ch = g_module.channels[index];
    const MixerVoice& v = *ch.voice;
    const MusicTraceLine line{g_song.order,   g_song.row,      g_song.tick, index,
                              ch.period,      ch.period_delta, ch.volume,   ch.volume_delta,
                              ch.panning,     v.final_volume,  v.final_pan, v.step_integer,
                              v.step_fraction};
    trace_function(&line, user);
}

} // namespace

extern "C" {

// player_reset has to precede the option stores, which go into the same g_player.
int music_render_open(const void* source, uint32_t length, uint32_t flags, uint32_t volume_level) {
    player_reset();
    g_player.no_loop = (flags & MUSIC_NO_LOOP) ? 1 : 0;
    g_player.one_pass = (flags & MUSIC_ONE_PASS) ? 1 : 0;
    g_player.paused.store((flags & MUSIC_START_PAUSED) ? 1 : 0, std::memory_order_relaxed);
    g_player.master_volume.store(master_volume_for_level(volume_level), std::memory_order_relaxed);
    if (!song_load(source, length, flags)) {
        song_release(); // as after a failed start: no title is left behind
        return 0;
    }
    return 1;
}

int music_render_block(void* out, MusicBlockInfo* info) {
    if (!g_player.heap) return 0;
    // Read before rendering moves write_block on, because b is still needed for the ring slot and
    // the statistics below.
    const int32_t b = g_player.write_block;
    // Once song_over is set nothing more is mixed: the empty RenderedBlock takes the same exit as
    // a block that came out with no frames.
    const RenderedBlock rendered = g_player.song_over ? RenderedBlock{} : out_mix_block();
    if (!rendered.written || rendered.frames == 0) {
        // Ended: this block, abandoned or silent, is not output.
        g_player.stop_request.store(1, std::memory_order_relaxed);
        song_release();
        return 0;
    }
    // Straight into the caller's block when it can hold 16-bit samples where it is.
    if (reinterpret_cast<uintptr_t>(out) % alignof(int16_t) == 0) {
        out_finish_block(rendered, static_cast<int16_t*>(out));
    } else {
        // An odd address cannot be written as int16_t, so the block is finished in its own ring
        // slot, two samples per frame, and then copied out bytewise.
        int16_t* ring_block = g_player.ring + b * OUT_BLOCK_FRAMES * 2;
        out_finish_block(rendered, ring_block);
        std::memcpy(out, ring_block, OUT_BLOCK_BYTES);
    }
    if (info) {
        // The position comes from the slot this block had, the levels from the slot write_block
        // now points to.
        const BlockStats& here = g_player.block_stats[b];
        const BlockStats& next = g_player.block_stats[g_player.write_block];
        info->position = here.position.load(std::memory_order_relaxed);
        info->levels = next.level.load(std::memory_order_relaxed);
        info->play_time_ms = g_player.play_time_ms.load(std::memory_order_relaxed);
        info->frames = rendered.frames;
    }
    return 1;
}

void music_render_set_trace(MusicTraceFunction function, void* user) {
    trace_function = function;
    // The hook is installed only with a function and removed with null, so trace_channel calls
    // trace_function without a check.
    seq_set_trace_hook(function ? trace_channel : nullptr, user);
}

void music_render_close(void) {
    player_reset();
}

} // extern "C"
