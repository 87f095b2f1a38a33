#include "player/playback/block_record.h"
#include "player/core/player_state.h"
#include "player/engine/channel.h"
#include "player/engine/mixer.h"
#include "player/song/module.h"
#include "player/playback/state.h"

namespace vex {

static_assert(OUT_MAX_CHANNELS == MAX_CHANNELS);

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// The channel's two voices' loudness over the block, taken (the sums start again from 0).
uint32_t take_level(const PlayState& play, uint32_t channel, uint32_t master_volume) {
    MixerVoice* pair = play.voices + 2 * channel;
    const uint64_t sum = uint64_t{pair[0].level_sum} + pair[1].level_sum;
    pair[0].level_sum = pair[1].level_sum = 0;
    const uint64_t level = (sum / OUT_BLOCK_FRAMES) * master_volume >> 15;
    return level > 32767 ? 32767u : static_cast<uint32_t>(level);
}

} // namespace

void out_record_block(int32_t b, uint32_t song_frames) {
    BlockRecord& r = g_player.block_records[b];
    // A reader that sees an odd sequence, or a different one afterwards, reads again.
    // An acquiring read-modify-write keeps the record's stores after the odd count; it says so
    // to ThreadSanitizer too, which a fence does not.
    const uint32_t sequence = r.sequence.fetch_add(1, std::memory_order_acquire);
    r.start_byte.store(g_player.next_start_byte, relaxed);
    r.song_before_low.store(static_cast<uint32_t>(g_player.song_frames), relaxed);
    r.song_before_high.store(static_cast<uint32_t>(g_player.song_frames >> 32), relaxed);
    r.song_frames.store(song_frames, relaxed);
    const uint32_t master_volume = g_player.master_volume.load(relaxed);
    const PlayState& play = g_player.player->play;
    for (uint32_t c = 0; c < play.module->channel_count; ++c) {
        const MusicChannel& ch = play.channels[c];
        const MixerVoice& v = *ch.voice;
        r.channels[c].sound.store(uint32_t{ch.last_note} | uint32_t{ch.last_instrument} << 8 |
                                      (v.final_volume & 0xFF) << 16 | (v.final_pan & 0xFF) << 24,
                                  relaxed);
        r.channels[c].level.store(take_level(play, c, master_volume), relaxed);
        r.channels[c].note_starts.store(ch.note_starts, relaxed);
    }
    r.sequence.store(sequence + 2, std::memory_order_release);
    g_player.last_record.store(static_cast<uint32_t>(b), relaxed);
    g_player.next_start_byte += OUT_BLOCK_BYTES;
    g_player.song_frames += song_frames;
}

void out_clear_records() {
    g_player.next_start_byte = 0;
    g_player.song_frames = 0;
    g_player.heard_floor = 0;
    g_player.last_record.store(0, relaxed);
    for (BlockRecord& r : g_player.block_records) {
        r.sequence.store(0, relaxed);
        r.start_byte.store(0, relaxed);
        r.song_before_low.store(0, relaxed);
        r.song_before_high.store(0, relaxed);
        r.song_frames.store(0, relaxed);
        for (ChannelRecord& c : r.channels) {
            c.sound.store(0, relaxed);
            c.level.store(0, relaxed);
            c.note_starts.store(0, relaxed);
        }
    }
}

} // namespace vex
