// The player's control and output state (one static instance) and the block renderer's interface.
// Fields marked atomic cross between the application thread and the output thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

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
    std::thread thread;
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
    // A pending jump: JUMP_PENDING | order, taken whole at the start of a row tick.
    std::atomic<uint32_t> jump_request;
    // 1 from a successful start until the song is released (by a stop or by its own end).
    std::atomic<uint8_t> song_active;
    // 1 when a song that ended by itself was released on the output thread, which leaves the
    // title's bytes to the application thread (it may be reading them); that thread clears them.
    std::atomic<uint8_t> title_stale;

    // A program may end with its song still playing (the intro never stops its music): the
    // output thread then ends with the process instead of aborting it at static destruction.
    ~PlayerControl() {
        if (thread.joinable()) thread.detach();
    }
};
constexpr uint32_t JUMP_PENDING = 0x80000000u;

extern PlayerControl g_player;

// Renders ring block write_block and advances write_block. Returns false when a no-loop song has
// ended inside the block: the block is abandoned and the song has been released.
bool out_render_block();
// The output thread's body: polls the device and renders each block it has finished with.
void out_thread_main();
// Release steps 2 to 4: write_block, device, heap, statistics, title. Serialised with music_stop.
void out_release_song();
// True while a started song plays (for tools that wait for a no-loop song to end).
bool player_song_active();

} // namespace vex
