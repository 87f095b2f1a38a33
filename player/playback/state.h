// The state of the ten operations of <vexomarin/music.h>: one song and one player handle on the
// sound device, with the device's ring and what the getters read. These are the only single
// instances of the player, with the file that holds each:
//
//   g_player       control and output state, below                       state.cpp
//   title          the name of the song playing                           state.cpp
//   offline song   music_render_open's song and player                    offline.cpp
//   view song      music_view_open's song                                 song_view.cpp
//   resources      raw-data resources registered by the program          song/source_resource_*
//   kernel choice  the mixer's vector width (a setting, kept)            engine/mixer_span.cpp
//   last error     why the last start or open failed                     last_error.cpp
//
// Everything of a song and its play lives in the handles (<vexomarin/player.h>). player_reset is
// the one way back to the idle state. Fields marked atomic cross between the application thread
// and the output thread.
#pragma once

#include "player/base/thread.h"
#include "player/core/constants.h"

#include <vexomarin/music_sync.h>

#include <atomic>

#include <cstdint>

struct VexSong;
struct VexPlayer;

namespace vex {

struct DevDevice;

constexpr uint32_t OUT_BLOCK_COUNT = 16;
constexpr uint32_t OUT_RING_BYTES = OUT_BLOCK_BYTES * OUT_BLOCK_COUNT; // 65536
constexpr uint32_t OUT_POLL_MS = 5;

struct BlockStats {
    std::atomic<uint32_t> level;    // left level << 16 | right level
    std::atomic<uint32_t> position; // order << 16 | row
};

constexpr uint32_t OUT_MAX_CHANNELS = 64;
// Records of the blocks the device plays, by device block (its byte position / 4096): the ring's
// 16 and 48 behind them, which the listener may still be hearing while the ring is rewritten.
constexpr uint32_t OUT_RECORD_COUNT = 64;
// Note starts a block can hold: a tick lasts 470 frames at least (BPM 255), so at most three
// ticks start in a block, each starting one note per channel at most.
constexpr uint32_t OUT_BLOCK_EVENTS = 3 * OUT_MAX_CHANNELS;

// One channel in a device block, as music_get_channel hands it out.
struct ChannelRecord {
    std::atomic<uint32_t> sound; // at the block's end: note | instrument << 8 | volume << 16 |
                                 // panning << 24
    std::atomic<uint32_t> level; // average output magnitude over the block, 0..32767
    // Before the block: the notes started on the channel and the song frame the last one
    // started at.
    std::atomic<uint32_t> note_starts;
    std::atomic<uint32_t> note_frame_low, note_frame_high;
};

// What one device block holds, for the heard clock: where the device plays it and how much of
// the song it carries. Written by the rendering thread (the output thread, or the device's own
// with a pull) before the listener hears the block, read by the application thread while it is
// heard; sequence is odd during a rewrite.
struct BlockRecord {
    // mutable: readers end with a read-modify-write that leaves it as it is (sync.cpp).
    mutable std::atomic<uint32_t> sequence;
    std::atomic<uint32_t> start_byte;      // device position of the block's first byte
    std::atomic<uint32_t> song_before_low; // song frames in the blocks before this one
    std::atomic<uint32_t> song_before_high;
    std::atomic<uint32_t> lead;        // silent frames before the song's first in the block
    std::atomic<uint32_t> song_frames; // song frames in the block: 0 when it is silence
    std::atomic<uint32_t> event_count;
    std::atomic<uint32_t> events[OUT_BLOCK_EVENTS]; // device frame in the block | channel << 16
    ChannelRecord channels[OUT_MAX_CHANNELS];
};

// The heard clock's own state on the application thread (sync.cpp): the device bytes it last
// handed out, counted without wrapping, and the readings the device's pace is measured from.
struct HeardClock {
    uint32_t start; // the start it belongs to (PlayerControl::starts); another is reset
    bool started;
    uint32_t raw;        // the last reading's heard byte, as the device counts (wrapping)
    uint64_t extended;   // the same, not wrapping
    int64_t reading_ns;  // its time
    uint64_t out;        // the last byte handed out: never goes back
    uint64_t pace_bytes; // a reading at least a second old, to measure the pace from
    int64_t pace_ns;
    double pace; // bytes per nanosecond
};

struct PlayerControl {
    DevDevice* device; // null when closed; music_start returns its address
    // The song playing and its player (null when none): the rendering thread's while it plays.
    VexSong* song;
    VexPlayer* player;
    // The song's facts, copied at the start for the application thread's getters.
    uint32_t channel_count;
    uint32_t song_length;
    MusicSongInfo info;
    OutThread thread;
    int32_t write_block; // next ring block to render, 0..15
    std::atomic<uint32_t> stop_request;
    // Rendering thread: the song has ended and every block from now on is silent; on a device,
    // the output thread releases it once the listener has heard up to tail_end_bytes.
    std::atomic<uint8_t> song_over;
    std::atomic<uint32_t> tail_end_bytes;
    // MUSIC_LOW_LATENCY on a device that pulls: the device's thread renders (render.cpp) and the
    // output thread only waits for the end.
    bool pulled;
    uint32_t pull_byte;      // device thread: device bytes handed out so far
    uint32_t applied_volume; // device thread: the master volume the player was last given
    uint32_t pull_left_sum, pull_right_sum; // device thread: the block's magnitudes so far
    std::atomic<uint8_t> paused;
    std::atomic<uint32_t> master_volume; // 1..32768; 0 only before the first start
    alignas(16) int16_t ring[OUT_RING_BYTES / 2];
    std::atomic<uint32_t> stats_index; // 0..15
    std::atomic<uint32_t> play_time_ms;
    BlockStats block_stats[OUT_BLOCK_COUNT];
    // A pending jump: JUMP_PENDING | order (engine/sequencer.h), taken whole at a row tick.
    std::atomic<uint32_t> jump_request;
    // 1 from a successful start until the song is released (by a stop or by its own end).
    std::atomic<uint8_t> song_active;
    // 1 when a song that ended by itself was released on the output thread, which leaves the
    // title's bytes to the application thread (it may be reading them); that thread clears them.
    std::atomic<uint8_t> title_stale;

    // The heard clock (block_record.cpp, sync.cpp). Rendering thread: where the next block
    // rendered will play, the song frames rendered so far and each channel's note count and
    // last note's frame so far.
    uint32_t next_start_byte;
    uint64_t song_frames;
    uint32_t note_starts[OUT_MAX_CHANNELS];
    uint64_t note_frame[OUT_MAX_CHANNELS];
    BlockRecord block_records[OUT_RECORD_COUNT];
    std::atomic<uint32_t> last_record; // the record written last
    // The device the application thread reads the position of, and how many such reads are
    // under way: a release on the output thread clears the one and waits for the other.
    std::atomic<DevDevice*> heard_device;
    std::atomic<uint32_t> heard_readers;
    uint64_t heard_floor; // application thread: the last heard count handed out
    HeardClock heard_clock;
    uint32_t starts; // application thread: starts so far, counted by player_reset

    // A program may end with its song still playing (the intro never stops its music): the
    // output thread then ends with the process instead of aborting it at static destruction.
    ~PlayerControl() { out_thread_detach(thread); }
};

extern PlayerControl g_player;
// The title of the song playing: at most 20 printable characters, zero-filled; "" when idle.
extern char title[24];

// Back to the idle state, as before the first start: the song released (song_release), the play
// requests dropped. Kept: the master volume, the kernel choice, the registered resources and the
// last error. The sound device and the output thread must be gone already (player_release).
// Application thread only.
void player_reset();

} // namespace vex
