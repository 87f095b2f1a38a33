// What is heard now (<vexomarin/music_sync.h>): the device's position read on the application
// thread and matched against the record of the ring block it falls in.
#include "player/device/device.h"
#include "player/playback/state.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>

using namespace vex;

namespace {

constexpr auto relaxed = std::memory_order_relaxed;
constexpr auto seq_cst = std::memory_order_seq_cst;

// The device's position; false when there is no device (idle, or released at the song's end).
// The release on the output thread waits until no read is under way.
bool device_position(uint32_t& position) {
    g_player.heard_readers.fetch_add(1, seq_cst);
    DevDevice* device = g_player.heard_device.load(seq_cst);
    if (device) position = dev_position_bytes(device);
    g_player.heard_readers.fetch_sub(1, seq_cst);
    return device != nullptr;
}

// Calls read() until it ran over a record that was not being rewritten meanwhile.
template <typename F> void read_record(const BlockRecord& r, F read) {
    for (;;) {
        const uint32_t before = r.sequence.load(std::memory_order_acquire);
        read();
        // A releasing read-modify-write that changes nothing keeps the reads above before the
        // second look at the count (where a fence would, but ThreadSanitizer does not see one).
        if ((before & 1) == 0 && r.sequence.fetch_add(0, std::memory_order_release) == before)
            return;
    }
}

struct HeardBlock {
    const BlockRecord* record;
    uint64_t frames; // song frames heard up to the device's position
};

// The block the device is playing, or, when the device has run past every block rendered (the
// song's end, or a render that fell behind), the last one rendered, heard whole.
bool heard_block(HeardBlock& out) {
    uint32_t position;
    if (!g_player.song_active.load(relaxed) || !device_position(position)) return false;
    const BlockRecord* r = &g_player.block_records[(position / OUT_BLOCK_BYTES) % OUT_BLOCK_COUNT];
    uint32_t start = 0, frames = 0, low = 0, high = 0;
    read_record(*r, [&] {
        start = r->start_byte.load(relaxed);
        frames = r->song_frames.load(relaxed);
        low = r->song_before_low.load(relaxed);
        high = r->song_before_high.load(relaxed);
    });
    uint32_t into = (position - start) / DEV_FRAME_BYTES;
    if (start != (position & ~(OUT_BLOCK_BYTES - 1))) {
        r = &g_player.block_records[g_player.last_record.load(relaxed) % OUT_BLOCK_COUNT];
        read_record(*r, [&] {
            frames = r->song_frames.load(relaxed);
            low = r->song_before_low.load(relaxed);
            high = r->song_before_high.load(relaxed);
        });
        into = frames;
    }
    const uint64_t heard = (uint64_t{high} << 32 | low) + (into < frames ? into : frames);
    // Never back: a block rewritten under a render that fell behind may tell less.
    if (heard > g_player.heard_floor) g_player.heard_floor = heard;
    out = {r, g_player.heard_floor};
    return true;
}

} // namespace

extern "C" {

uint64_t music_get_heard_frames(void) {
    HeardBlock heard;
    return heard_block(heard) ? heard.frames : 0;
}

int music_get_channel(uint32_t channel, MusicChannelState* out) {
    // channel_count is written only by music_start, on this thread.
    HeardBlock heard;
    if (!out || channel >= g_player.channel_count || !heard_block(heard)) return 0;
    const ChannelRecord& c = heard.record->channels[channel];
    uint32_t sound = 0, level = 0, starts = 0;
    read_record(*heard.record, [&] {
        sound = c.sound.load(relaxed);
        level = c.level.load(relaxed);
        starts = c.note_starts.load(relaxed);
    });
    *out = {sound & 0xFF, sound >> 8 & 0xFF, sound >> 16 & 0xFF, sound >> 24, level, starts};
    return 1;
}

int music_get_song_info(MusicSongInfo* out) {
    // The facts were copied on this thread before the song started.
    if (!out || !g_player.song_active.load(relaxed)) return 0;
    *out = g_player.info;
    return 1;
}

int music_is_playing(void) {
    return g_player.song_active.load(std::memory_order_acquire) ? 1 : 0;
}

} // extern "C"
