// The player's state. The player plays one song at a time, so its state is a set of single
// static instances; this is the list of all of them, with the file that holds each:
//
//   g_player       control and output state, below                       state.cpp
//   g_module       the loaded song's records                             song/loader.cpp
//   title          the song's name                                        song/loader.cpp
//   silent_sample  what a note without a sample plays                     song/loader.cpp
//   g_song         the song's position and tempo                          engine/sequencer.cpp
//   trace hook     the per-channel trace of xmtool render --trace        engine/sequencer.cpp
//   source         the input source of the load in progress              song/source.cpp
//   resources      raw-data resources registered by the program          song/source_resource_*
//   kernel choice  the mixer's vector width (a setting, kept)            engine/mixer_span.cpp
//   last error     why the last start or open failed                     last_error.cpp
//
// player_reset is the one way back to the idle state. Fields marked atomic cross between the
// application thread and the output thread.
#pragma once

#include "player/thread.h"
#include <atomic>

#include <cstdint>

namespace vex {

struct DevDevice;
struct SongHeap;

constexpr uint32_t OUT_BLOCK_FRAMES = 1024; // stereo frames, 4096 bytes
constexpr uint32_t OUT_BLOCK_COUNT = 16;
constexpr uint32_t OUT_BLOCK_BYTES = OUT_BLOCK_FRAMES * 4;
constexpr uint32_t OUT_RING_BYTES = OUT_BLOCK_BYTES * OUT_BLOCK_COUNT; // 65536
constexpr uint32_t OUT_POLL_MS = 5;
constexpr uint32_t OUT_MIX_DIVISOR = 16320; // 64 x 255
constexpr uint32_t MASTER_VOLUME_UNITY = 32768;

struct BlockStats {
    std::atomic<uint32_t> level;    // left level << 16 | right level
    std::atomic<uint32_t> position; // order << 16 | row
};

struct PlayerControl {
    DevDevice* device; // null when closed; music_start returns its address
    SongHeap* heap;    // null when no song is loaded
    OutThread thread;
    int32_t write_block; // next ring block to render, 0..15
    std::atomic<uint32_t> stop_request;
    int32_t mix_buffer[OUT_BLOCK_FRAMES * 2]; // left, right accumulators
    uint8_t no_loop;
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

    // A program may end with its song still playing (the intro never stops its music): the
    // output thread then ends with the process instead of aborting it at static destruction.
    ~PlayerControl() { out_thread_detach(thread); }
};

extern PlayerControl g_player;

// Back to the idle state, as before the first start: the song released (song_release), the song
// records, song state, silent sample and trace hook cleared, the play requests dropped. Kept: the
// master volume, the kernel choice, the registered resources and the last error. The sound device
// and the output thread must be gone already (player_release). Application thread only.
void player_reset();

} // namespace vex
