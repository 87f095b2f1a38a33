/*
 * Logs what each output block holds, so that a position in the output can be traced back to song
 * frames, note starts and channel levels. Pieces arrive in output order; running totals in
 * g_player carry the song frame and note counts from one piece to the next, and a block's first
 * piece copies them into its record as the starting point. Records are reused in rotation and
 * written under a sequence count, by which a reader can tell a half-written one. Clearing puts
 * totals and records back to zero together.
 */
#include "player/playback/block_record.h"
#include "player/base/build_options.h"
#include "player/base/sequence_count.h"
#include "player/core/player_state.h"
#include "player/device/device.h"
#include "player/engine/channel.h"
#include "player/engine/mixer.h"
#include "player/playback/state.h"
#include "player/song/module.h"

namespace vex {

static_assert(OUT_MAX_CHANNELS == MAX_CHANNELS);

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// The two halves are separate stores, so they match only for a reader that checks the record's
// sequence. Frame 2^32 + 5 becomes low 5, high 1.
void store_frame(std::atomic<uint32_t>& low, std::atomic<uint32_t>& high, uint64_t frame) {
    low.store(static_cast<uint32_t>(frame), relaxed);
    high.store(static_cast<uint32_t>(frame >> 32), relaxed);
}

} // namespace

void out_record_piece(uint32_t byte, uint32_t song_frames, const NoteStart* events,
                      size_t event_count) {
    // With 4096-byte blocks of 4-byte frames, byte 5000 falls in block 1, 226 frames in.
    const uint32_t block = byte / OUT_BLOCK_BYTES;
    // Frames into the block: the ring's blocks come whole, a device's pulls in pieces.
    const uint32_t into = LOW_LATENCY ? byte % OUT_BLOCK_BYTES / DEV_FRAME_BYTES : 0;
    BlockRecord& r = g_player.block_records[block % OUT_RECORD_COUNT];
    const PlayState& play = g_player.player->play;
    const uint32_t channels = play.module->channel_count;
    seq_write(r.sequence, [&] {
        // Only a piece at the block's very start resets the reused record. The totals are copied
        // before this piece's events are added, so they exclude the block's own notes.
        if (into == 0) {
            r.start_byte.store(byte, relaxed);
            store_frame(r.song_before_low, r.song_before_high, g_player.song_frames);
            r.lead.store(0, relaxed);
            r.song_frames.store(0, relaxed);
            r.event_count.store(0, relaxed);
            for (uint32_t c = 0; NOTE_EVENTS && c < channels; ++c) {
                ChannelRecord& ch = r.channels[c];
                ch.note_starts.store(g_player.note_starts[c], relaxed);
                store_frame(ch.note_frame_low, ch.note_frame_high, g_player.note_frame[c]);
            }
        }
        if constexpr (LOW_LATENCY) {
            // Song after silence in one block (a resume): the song's frames start later in it.
            const uint32_t had = r.song_frames.load(relaxed);
            // Silence up to frame 256, then song: lead becomes 256 and later pieces leave it,
            // since had is no longer 0.
            if (had == 0 && song_frames > 0) r.lead.store(into, relaxed);
            r.song_frames.store(had + song_frames, relaxed);
        } else {
            r.song_frames.store(song_frames, relaxed); // the ring's blocks are pieces whole
        }
        // A player without a watch (no note events) has none.
        if constexpr (NOTE_EVENTS) {
            uint32_t count = r.event_count.load(relaxed);
            for (size_t e = 0; e < event_count; ++e) {
                const NoteStart& s = events[e];
                // A full list drops the event from the record, yet the totals below still count
                // it, so the next block starts from the right number.
                if (count < OUT_BLOCK_EVENTS)
                    r.events[count++].store((into + s.frame) | uint32_t{s.channel} << 16, relaxed);
                // Counted by the events handed out: the player's count runs up to 1023 frames
                // ahead, as far as it has mixed, and a channel starts one note a tick at most.
                ++g_player.note_starts[s.channel];
                g_player.note_frame[s.channel] = g_player.song_frames + s.frame;
            }
            r.event_count.store(count, relaxed);
        }
        for (uint32_t c = 0; c < channels; ++c) {
            MusicChannelState state;
            vex_player_channel(g_player.player, c, &state);
            // Each piece overwrites this, so the block keeps its last piece's state. Note 49,
            // instrument 2, volume 64, panning 128 pack to 0x80400231.
            r.channels[c].sound.store(state.note | state.instrument << 8 |
                                          (state.volume & 0xFF) << 16 |
                                          (state.panning & 0xFF) << 24,
                                      relaxed);
            r.channels[c].level.store(state.level, relaxed);
        }
    });
    g_player.last_record.store(block % OUT_RECORD_COUNT, relaxed);
    // Advanced last: the block's start and the note frames above need the total before this piece.
    g_player.song_frames += song_frames;
}

// Sequences are zeroed directly, not through seq_write, so no piece may be being recorded
// meanwhile.
void out_clear_records() {
    g_player.next_start_byte = 0;
    g_player.song_frames = 0;
    g_player.heard_floor = 0;
    g_player.pull_byte = 0;
    for (uint32_t c = 0; NOTE_EVENTS && c < OUT_MAX_CHANNELS; ++c) {
        g_player.note_starts[c] = 0;
        g_player.note_frame[c] = 0;
    }
    g_player.last_record.store(0, relaxed);
    for (BlockRecord& r : g_player.block_records) {
        r.sequence.store(0, relaxed);
        r.start_byte.store(0, relaxed);
        r.song_before_low.store(0, relaxed);
        r.song_before_high.store(0, relaxed);
        r.song_frames.store(0, relaxed);
        r.lead.store(0, relaxed);
        r.event_count.store(0, relaxed);
        for (ChannelRecord& c : r.channels) {
            c.sound.store(0, relaxed);
            c.level.store(0, relaxed);
            c.note_starts.store(0, relaxed);
            c.note_frame_low.store(0, relaxed);
            c.note_frame_high.store(0, relaxed);
        }
    }
}

} // namespace vex
