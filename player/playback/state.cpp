/*
 * Holds the player's one shared state and title, and clears what one play leaves behind before the
 * next starts.
 */
#include "player/playback/state.h"
#include "player/base/build_options.h"
#include "player/playback/block_record.h"
#include "player/playback/song_release.h"

namespace vex {

PlayerControl g_player;
char title[24];

void player_reset() {
    song_release();
    // Left set, it would make out_render_block fill the next song's ring with silence.
    g_player.song_over.store(0, std::memory_order_relaxed);
    g_player.tail_end_bytes.store(0, std::memory_order_relaxed);
    g_player.pulled = false;
    g_player.applied_volume = 0;
    g_player.pull_left_sum = g_player.pull_right_sum = 0;
    g_player.paused.store(0, std::memory_order_relaxed);
    // A jump still pending would be taken by the next song's first block.
    g_player.jump_request.store(0, std::memory_order_relaxed);
    g_player.stop_request.store(0, std::memory_order_relaxed);
    out_clear_records();
    ++g_player.starts; // the heard clock starts afresh (sync.cpp)
}

} // namespace vex
