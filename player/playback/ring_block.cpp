// Rendering for the ten operations: one ring block at a time on the output thread, or, with
// MUSIC_LOW_LATENCY on a device that pulls, each piece the device asks for on its own thread;
// either way with the statistics and the heard clock's records.
#include "player/playback/ring_block.h"
#include "player/base/build_options.h"
#include "player/core/player_state.h"
#include "player/core/pull.h"
#include "player/engine/sequencer.h"
#include "player/playback/block_record.h"
#include "player/playback/state.h"

#include <vexomarin/player.h>

#include <cstring>

namespace vex {

namespace {

// What the player tells of where it stands and how long it has played.
VexPlayStats stats_of(const VexPlayer& p) {
    VexPlayStats stats;
    vex_player_stats(&p, &stats);
    return stats;
}

} // namespace

RenderedBlock out_render_block() {
    const int32_t b = g_player.write_block;
    int16_t* samples = g_player.ring + b * OUT_BLOCK_FRAMES * 2;
    VexPlayer& p = *g_player.player;
    // While paused, and after the song's end, the block stays silent and the song stands still.
    const bool paused = g_player.paused.load(std::memory_order_relaxed);
    const bool over = g_player.song_over.load(std::memory_order_relaxed) != 0;
    RenderedBlock result{false, true, paused, over ? 0u : OUT_BLOCK_FRAMES};
    uint32_t left_sum = 0, right_sum = 0;
    if (paused || over) {
        std::memset(samples, 0, OUT_BLOCK_BYTES);
        // A pause's silence shows where the song stands: the row heard last.
        if (!over)
            g_player.block_stats[b].position.store(stats_of(p).position, std::memory_order_relaxed);
    } else {
        // The requests reach the block whole: the volume for all of it, a jump at its first row.
        p.volume = g_player.master_volume.load(std::memory_order_relaxed);
        p.glide_left = 0;
        const uint32_t jump = g_player.jump_request.exchange(0, std::memory_order_relaxed);
        if (jump & JUMP_PENDING) p.play.jump_request = jump;
        const size_t n = player_pull_s16(p, samples, OUT_BLOCK_FRAMES, left_sum, right_sum);
        const VexPlayStats stats = stats_of(p);
        g_player.play_time_ms.store(stats.play_time_ms, std::memory_order_relaxed);
        if (n < OUT_BLOCK_FRAMES) {
            g_player.song_over.store(1, std::memory_order_relaxed);
            // A no-loop song ends at its last row's row tick: that block is abandoned unwritten.
            // A pass ends at the first frame of the row that would repeat: the block is kept.
            if (p.play.pass.end == PassEnd::none) return {true, false, false, 0};
            std::memset(samples + 2 * n, 0, (OUT_BLOCK_FRAMES - n) * 4);
            result.ended = true;
            result.frames = static_cast<uint32_t>(n);
        }
        g_player.block_stats[b].position.store(stats.position, std::memory_order_relaxed);
    }
    // The block's note starts are the pull's (a whole block), counted from its start.
    const bool pulled = NOTE_EVENTS && !paused && !over;
    out_record_piece(
        g_player.next_start_byte, paused ? 0 : result.frames, p.call_event,
        pulled ? (p.call_events < BLOCK_EVENTS_KEPT ? p.call_events : BLOCK_EVENTS_KEPT) : 0);
    g_player.next_start_byte += OUT_BLOCK_BYTES;
    const int32_t next = (b + 1) % static_cast<int32_t>(OUT_BLOCK_COUNT);
    g_player.write_block = next;
    // The level word goes to the next entry: the one the getters read while block b is heard.
    g_player.block_stats[next].level.store((left_sum >> 10) << 16 | (right_sum >> 10),
                                           std::memory_order_relaxed);
    return result;
}

void out_pull(void*, uint8_t* out, uint32_t bytes) {
    VexPlayer& p = *g_player.player;
    auto* samples = reinterpret_cast<int16_t*>(out);
    while (bytes > 0) {
        // Pieces end at the device's block boundaries, where the records and statistics do.
        const uint32_t byte = g_player.pull_byte;
        const uint32_t into = byte % OUT_BLOCK_BYTES;
        const uint32_t piece = bytes < OUT_BLOCK_BYTES - into ? bytes : OUT_BLOCK_BYTES - into;
        const uint32_t frames = piece / 4;
        uint32_t song = 0, left_sum = 0, right_sum = 0;
        const bool paused = g_player.paused.load(std::memory_order_relaxed);
        const bool over = g_player.song_over.load(std::memory_order_relaxed) != 0;
        const bool pulled = !paused && !over;
        if (pulled) {
            // The requests are heard from this piece's first frame: the volume glides there, a
            // jump goes there at once.
            const uint32_t volume = g_player.master_volume.load(std::memory_order_relaxed);
            if (volume != g_player.applied_volume) {
                player_glide_to(p, volume);
                g_player.applied_volume = volume;
            }
            const uint32_t jump = g_player.jump_request.exchange(0, std::memory_order_relaxed);
            if (jump & JUMP_PENDING) vex_player_jump_to_order(&p, jump & ~JUMP_PENDING);
            song = static_cast<uint32_t>(player_pull_s16(p, samples, frames, left_sum, right_sum));
            g_player.play_time_ms.store(stats_of(p).play_time_ms, std::memory_order_relaxed);
            if (song < frames) {
                g_player.tail_end_bytes.store(byte + song * 4, std::memory_order_relaxed);
                g_player.song_over.store(1, std::memory_order_release);
            }
        }
        std::memset(samples + 2 * song, 0, (frames - song) * 4);
        const size_t events =
            song > 0 ? (p.call_events < BLOCK_EVENTS_KEPT ? p.call_events : BLOCK_EVENTS_KEPT) : 0;
        out_record_piece(byte, song, p.call_event, events);
        // The statistics of the block being handed out, as the ring's are of the block heard:
        // its position so far (paused, where the song stands, not what the entry held a ring
        // ago), and the level of the last block completed.
        const uint32_t entry = byte / OUT_BLOCK_BYTES % OUT_BLOCK_COUNT;
        g_player.pull_left_sum += left_sum;
        g_player.pull_right_sum += right_sum;
        if (!over)
            g_player.block_stats[entry].position.store(stats_of(p).position,
                                                       std::memory_order_relaxed);
        g_player.stats_index.store(entry, std::memory_order_relaxed);
        if (into + piece == OUT_BLOCK_BYTES) {
            g_player.block_stats[(entry + 1) % OUT_BLOCK_COUNT].level.store(
                (g_player.pull_left_sum >> 10) << 16 | (g_player.pull_right_sum >> 10),
                std::memory_order_relaxed);
            g_player.pull_left_sum = g_player.pull_right_sum = 0;
        }
        g_player.pull_byte = byte + piece;
        samples += 2 * frames;
        bytes -= piece;
    }
}

} // namespace vex
