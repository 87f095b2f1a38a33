// What is heard now (<vexomarin/music_sync.h>): the device's clock read on the application
// thread, carried on smoothly between its readings, and matched against the record of the
// device block it falls in.
#include "player/base/thread.h"
#include "player/device/device.h"
#include "player/playback/state.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>

using namespace vex;

namespace {

constexpr auto relaxed = std::memory_order_relaxed;
constexpr auto seq_cst = std::memory_order_seq_cst;

constexpr double NOMINAL_PACE = DEV_NOMINAL_PACE;
constexpr int64_t PACE_WINDOW_NS = 2000000000; // the pace is measured over 2 s

// ask(device) on the song's device; false when there is none (idle, or released at the song's
// end). The release on the output thread waits until no such call is under way.
template <typename F> bool ask_device(F ask) {
    g_player.heard_readers.fetch_add(1, seq_cst);
    DevDevice* device = g_player.heard_device.load(seq_cst);
    const bool ok = device && ask(device);
    g_player.heard_readers.fetch_sub(1, seq_cst);
    return ok;
}

// The device's latest clock reading; false also before it has played.
bool device_clock(DevClock& clock) {
    return ask_device([&](DevDevice* device) { return dev_clock(device, clock); });
}

// The device byte the listener hears now, counted without wrapping: the latest reading carried
// on at the device's measured pace up to what the device can have played, and never back. A
// reading that says less than was handed out holds the clock still until it catches up.
uint64_t heard_bytes_now() {
    HeardClock& h = g_player.heard_clock;
    DevClock c;
    if (!device_clock(c)) return h.start == g_player.starts ? h.out : 0;
    const int64_t now = out_now_ns();
    if (!h.started || h.start != g_player.starts) {
        h = HeardClock{g_player.starts, true,      c.heard,     c.heard, c.time_ns, 0,
                       c.heard,         c.time_ns, NOMINAL_PACE};
    } else if (c.time_ns != h.reading_ns) {
        h.extended +=
            static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(c.heard - h.raw)));
        h.raw = c.heard;
        h.reading_ns = c.time_ns;
        // The pace over the last two seconds or more; a device that stood still (or jumped) for
        // a while starts its measurement again.
        const int64_t span = c.time_ns - h.pace_ns;
        if (span >= PACE_WINDOW_NS) {
            const double pace = static_cast<double>(h.extended - h.pace_bytes) / span;
            if (pace > 0.98 * NOMINAL_PACE && pace < 1.02 * NOMINAL_PACE) h.pace = pace;
            h.pace_bytes = h.extended;
            h.pace_ns = c.time_ns;
        }
    }
    // The reading moved on to now at the measured pace, counted from the extended reading.
    const uint64_t at = h.extended + (dev_heard_at(c, now, h.pace) - c.heard);
    if (at > h.out) h.out = at;
    return h.out;
}

// Calls read() until it ran over a record that was not being rewritten meanwhile.
template <typename F> void read_record(const BlockRecord& r, F read) {
    seq_read(r.sequence, read);
}

struct HeardBlock {
    const BlockRecord* record;
    uint32_t into;   // device frames of the block heard (the whole block when run past)
    uint64_t frames; // song frames heard up to now
    uint64_t song_before;
    uint32_t lead;
};

// The block the listener hears, or, when the device has run past every block rendered (the
// song's end, or a render that fell behind), the last one rendered, heard whole.
bool heard_block(HeardBlock& out) {
    if (!g_player.song_active.load(relaxed)) return false;
    // Before the device's first reading nothing has been heard: byte 0.
    const uint32_t position = static_cast<uint32_t>(heard_bytes_now());
    const BlockRecord* r = &g_player.block_records[position / OUT_BLOCK_BYTES % OUT_RECORD_COUNT];
    uint32_t start = 0, frames = 0, low = 0, high = 0, lead = 0;
    auto read = [&] {
        start = r->start_byte.load(relaxed);
        frames = r->song_frames.load(relaxed);
        low = r->song_before_low.load(relaxed);
        high = r->song_before_high.load(relaxed);
        lead = r->lead.load(relaxed);
    };
    read_record(*r, read);
    uint32_t into = (position - start) / DEV_FRAME_BYTES;
    if (start != (position & ~(OUT_BLOCK_BYTES - 1))) {
        r = &g_player.block_records[g_player.last_record.load(relaxed) % OUT_RECORD_COUNT];
        read_record(*r, read);
        into = OUT_BLOCK_FRAMES;
    }
    const uint64_t before = uint64_t{high} << 32 | low;
    const uint32_t song = into <= lead ? 0 : into - lead < frames ? into - lead : frames;
    // Never back: a block rewritten under a render that fell behind may tell less.
    if (before + song > g_player.heard_floor) g_player.heard_floor = before + song;
    out = {r, into, g_player.heard_floor, before, lead};
    return true;
}

} // namespace

extern "C" {

int music_device_lost(void) {
    return ask_device([](DevDevice* device) { return dev_lost(device); }) ? 1 : 0;
}

uint64_t music_get_heard_frames(void) {
    HeardBlock heard;
    return heard_block(heard) ? heard.frames : 0;
}

int music_get_channel(uint32_t channel, MusicChannelState* out) {
    // channel_count is written only by music_start, on this thread.
    HeardBlock heard;
    if (!out || channel >= g_player.channel_count || !heard_block(heard)) return 0;
    const BlockRecord& r = *heard.record;
    const ChannelRecord& c = r.channels[channel];
    uint32_t sound = 0, level = 0, starts = 0;
    uint64_t note_frame = 0;
    read_record(r, [&] {
        sound = c.sound.load(relaxed);
        level = c.level.load(relaxed);
        starts = c.note_starts.load(relaxed);
        note_frame =
            uint64_t{c.note_frame_high.load(relaxed)} << 32 | c.note_frame_low.load(relaxed);
        // The block's notes on this channel that the listener has heard begin.
        const uint32_t events = r.event_count.load(relaxed);
        for (uint32_t e = 0; e < events && e < OUT_BLOCK_EVENTS; ++e) {
            const uint32_t event = r.events[e].load(relaxed);
            const uint32_t frame = event & 0xFFFF;
            if (event >> 16 != channel || frame >= heard.into) continue;
            ++starts;
            note_frame = heard.song_before + (frame > heard.lead ? frame - heard.lead : 0);
        }
    });
    *out = {sound & 0xFF, sound >> 8 & 0xFF, sound >> 16 & 0xFF, sound >> 24, level,
            starts,       note_frame};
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
