#include "player/playback/state.h"
#include "player/playback/block_record.h"
#include "player/playback/song_release.h"

namespace vex {

PlayerControl g_player;
char title[24];

void player_reset() {
    song_release();
    g_player.song_over = 0;
    g_player.tail_end_bytes = 0;
    g_player.paused.store(0, std::memory_order_relaxed);
    g_player.jump_request.store(0, std::memory_order_relaxed);
    g_player.stop_request.store(0, std::memory_order_relaxed);
    out_clear_records();
}

} // namespace vex
