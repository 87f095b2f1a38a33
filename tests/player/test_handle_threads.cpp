// Players of one song on threads of their own, at once: the song is only read, so each hears
// what one alone does (and ThreadSanitizer, which runs the tests with threads, sees no race).
#include "tests/tools/golden_renders.h"

#include <vexomarin/player.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vex {
namespace {

std::vector<int16_t> pull(VexPlayer* player, size_t frames, size_t call_frames) {
    std::vector<int16_t> pcm(2 * frames);
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(call_frames, frames - done);
        const size_t got = vex_player_render_s16(player, pcm.data() + 2 * done, n);
        done += got;
        if (got < n) {
            pcm.resize(2 * done);
            break;
        }
    }
    return pcm;
}

TEST(HandleThreads, PlayersOfOneSongRenderOnThreadsAtOnce) {
    const std::vector<uint8_t> bytes = golden::fixture_songs().back().bytes; // the intro's
    VexSong* song = nullptr;
    ASSERT_EQ(vex_song_load(bytes.data(), bytes.size(), &song), VEX_OK);
    constexpr size_t FRAMES = 100000;
    VexPlayer* alone = nullptr;
    ASSERT_EQ(vex_player_create(song, 48000, VEX_PLAY_LOOP, &alone), VEX_OK);
    const std::vector<int16_t> solo = pull(alone, FRAMES, 4096);
    vex_player_free(alone);
    std::vector<std::vector<int16_t>> heard(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < heard.size(); ++t)
        threads.emplace_back([&, t] {
            VexPlayer* player = nullptr;
            if (vex_player_create(song, 48000, VEX_PLAY_LOOP, &player) != VEX_OK) return;
            heard[t] = pull(player, FRAMES, 100 + 300 * t);
            vex_player_free(player);
        });
    for (std::thread& t : threads) t.join();
    for (const std::vector<int16_t>& h : heard) EXPECT_TRUE(h == solo);
    vex_song_free(song);
}

} // namespace
} // namespace vex
