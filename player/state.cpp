/*
 * Holds the player's single control instance and brings the whole player back to idle. The reset
 * releases the song first, while its records are still intact, and then overwrites those records
 * and drops pending requests.
 */
#include "player/state.h"
#include "player/block_record.h"
#include "player/engine/channel.h"
#include "player/engine/sequencer.h"
#include "player/song/module.h"
#include "player/song_release.h"

namespace vex {

PlayerControl g_player;

void player_reset() {
    // With no heap this skips the destruction, so resetting an idle player is fine.
    song_release();
    g_module = Module{};
    g_song = SongState{};
    silent_sample = Sample{};
    seq_set_trace_hook(nullptr, nullptr);
    g_player.no_loop = 0;
    g_player.one_pass = 0;
    g_player.song_over = 0;
    g_player.tail_end_bytes = 0;
    g_player.paused.store(0, std::memory_order_relaxed);
    g_player.jump_request.store(0, std::memory_order_relaxed);
    g_player.stop_request.store(0, std::memory_order_relaxed);
    out_clear_records();
}

} // namespace vex
