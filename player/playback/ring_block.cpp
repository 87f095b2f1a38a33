// Rendering one ring block for the ten operations: the default player pulled a block at a time,
// with the statistics and the heard clock's records of the block.
#include "player/playback/ring_block.h"
#include "player/playback/block_record.h"
#include "player/core/player_state.h"
#include "player/core/pull.h"
#include "player/engine/sequencer.h"
#include "player/playback/state.h"

#include <cstring>

namespace vex {

RenderedBlock out_render_block() {
    const int32_t b = g_player.write_block;
    int16_t* samples = g_player.ring + b * OUT_BLOCK_FRAMES * 2;
    VexPlayer& p = *g_player.player;
    // While paused, and after the song's end, the block stays silent and the song stands still.
    const bool paused = g_player.paused.load(std::memory_order_relaxed);
    RenderedBlock result{false, true, paused, g_player.song_over ? 0u : OUT_BLOCK_FRAMES};
    uint32_t left_sum = 0, right_sum = 0;
    if (paused || g_player.song_over) {
        std::memset(samples, 0, OUT_BLOCK_BYTES);
    } else {
        // The requests reach the block whole: the volume for all of it, a jump at its first row.
        p.volume = g_player.master_volume.load(std::memory_order_relaxed);
        p.glide_left = 0;
        const uint32_t jump = g_player.jump_request.exchange(0, std::memory_order_relaxed);
        if (jump & JUMP_PENDING) p.play.jump_request = jump;
        const size_t n = player_pull_s16(p, samples, OUT_BLOCK_FRAMES, left_sum, right_sum);
        g_player.play_time_ms.store(p.play_time_ms, std::memory_order_relaxed);
        if (n < OUT_BLOCK_FRAMES) {
            g_player.song_over = 1;
            // A no-loop song ends at its last row's row tick: that block is abandoned unwritten.
            // A pass ends at the first frame of the row that would repeat: the block is kept.
            if (p.play.pass.end == PassEnd::none) return {true, false, false, 0};
            std::memset(samples + 2 * n, 0, (OUT_BLOCK_FRAMES - n) * 4);
            result.ended = true;
            result.frames = static_cast<uint32_t>(n);
        }
        const SongState& song = p.play.song;
        const uint32_t position = (static_cast<uint32_t>(song.order) & 0xFFFF) << 16 |
                                  (static_cast<uint32_t>(song.row) & 0xFFFF);
        g_player.block_stats[b].position.store(position, std::memory_order_relaxed);
    }
    out_record_block(b, paused ? 0 : result.frames);
    const int32_t next = (b + 1) % static_cast<int32_t>(OUT_BLOCK_COUNT);
    g_player.write_block = next;
    // The level word goes to the next entry: the one the getters read while block b is heard.
    g_player.block_stats[next].level.store((left_sum >> 10) << 16 | (right_sum >> 10),
                                           std::memory_order_relaxed);
    return result;
}

} // namespace vex
