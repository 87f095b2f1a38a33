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

#include "player/core/constants.h"
#include "player/playback/thread.h"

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

// One channel at the end of a ring block, as music_get_channel hands it out.
struct ChannelRecord {
    std::atomic<uint32_t> sound;       // note | instrument << 8 | volume << 16 | panning << 24
    std::atomic<uint32_t> level;       // average output magnitude over the block, 0..32767
    std::atomic<uint32_t> note_starts; // notes started on the channel up to the block's end
};

// What one ring block holds, for the heard clock: where the device plays it and how much of the
// song it carries. Written by the rendering thread before the device reaches the block, read by
// the application thread while the device plays it; sequence is odd during a rewrite.
struct BlockRecord {
    // mutable: readers end with a read-modify-write that leaves it as it is (sync.cpp).
    mutable std::atomic<uint32_t> sequence;
    std::atomic<uint32_t> start_byte;      // device position of the block's first byte
    std::atomic<uint32_t> song_before_low; // song frames in the blocks before this one
    std::atomic<uint32_t> song_before_high;
    std::atomic<uint32_t> song_frames; // song frames in the block: 0 when it is silence
    ChannelRecord channels[OUT_MAX_CHANNELS];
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
    // Rendering thread only: the song has ended and every block from now on is silent; on a
    // device, it is released once the device's byte count reaches tail_end_bytes.
    uint8_t song_over;
    uint32_t tail_end_bytes;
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
    // rendered will play and the song frames rendered so far.
    uint32_t next_start_byte;
    uint64_t song_frames;
    BlockRecord block_records[OUT_BLOCK_COUNT];
    std::atomic<uint32_t> last_record; // the ring block written last
    // The device the application thread reads the position of, and how many such reads are
    // under way: a release on the output thread clears the one and waits for the other.
    std::atomic<DevDevice*> heard_device;
    std::atomic<uint32_t> heard_readers;
    uint64_t heard_floor; // application thread: the last heard count handed out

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
