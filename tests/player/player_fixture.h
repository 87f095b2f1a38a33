// What the player's tests on the test device share: a small looping song, starting it, and
// waiting for the output thread.
#pragma once

#include "player/device/device_test.h"
#include "player/engine/effects.h"
#include "player/playback/state.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>

#include <chrono>
#include <thread>
#include <vector>

namespace vex {

// One looping square on channel 0; `rows` rows per pattern, `orders` orders of pattern 0.
inline std::vector<uint8_t> square_song(uint16_t rows = 64, uint32_t orders = 1,
                                        uint8_t speed = 6) {
    XmBuilder b;
    b.name("Square song").channels(2).speed(speed).bpm(125);
    std::vector<uint8_t> order(orders, 0);
    b.order(order);
    b.pattern(rows).cell(0, 0, {.note = 49, .instrument = 1});
    b.instrument().sample(XmSample::square8(64).loop_forward(0, 64));
    return b.build();
}

// One-tick rows of 470 frames (BPM 255): two or three notes start in every block, on channel 0
// note r + 1 at frame 470 r; on channel 1 one note at row 3 and a key off at row 5.
inline std::vector<uint8_t> fast_notes_song() {
    XmBuilder b;
    b.channels(2).speed(1).bpm(255).order({0});
    XmPattern& pattern = b.pattern(64);
    for (uint16_t row = 0; row < 64; row++)
        pattern.cell(row, 0, {.note = static_cast<uint8_t>(1 + row), .instrument = 1});
    pattern.cell(3, 1, {.note = 40, .instrument = 1}).cell(5, 1, {.note = NOTE_KEY_OFF});
    b.instrument().sample(XmSample::square8(64).loop_forward(0, 64));
    return b.build();
}

inline void* start(const std::vector<uint8_t>& song, uint32_t flags = 0) {
    return music_start(song.data(), static_cast<uint32_t>(song.size()), SOURCE_MEMORY | flags);
}

// Waits, at most five seconds, until `done()` holds.
template <typename F> bool wait_until(F done) {
    using namespace std::chrono_literals;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

inline bool wait_for_stats_index(uint32_t index) {
    return wait_until([index] { return g_player.stats_index.load() == index; });
}

// The device plays one block on and the thread renders the block it left.
inline bool play_block() {
    uint32_t next = (g_player.stats_index.load() + 1) % OUT_BLOCK_COUNT;
    devtest_advance(OUT_BLOCK_BYTES);
    return wait_for_stats_index(next);
}

} // namespace vex
