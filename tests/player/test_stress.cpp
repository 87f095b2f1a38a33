// The public interface hammered from the application thread while the output thread renders in
// real time on the test device: starts (looping, no-loop, paused, failing), stops, pauses,
// resumes, jumps, volume changes and every getter, with no-loop songs ending by themselves in
// the middle of the calls. Bounded in count and time; its real use is under ThreadSanitizer.
#include "player/device/device_test.h"
#include "player/playback/lifecycle.h"
#include "player/playback/state.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vex;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t ORDERS = 4;

// `rows` one-tick rows (960 frames, 20 ms each) per order, a square on channel 0.
std::vector<uint8_t> song(const char* name, uint16_t rows, uint16_t orders) {
    XmBuilder b;
    b.name(name).channels(2).speed(1).bpm(125);
    std::vector<uint8_t> order(orders);
    for (uint16_t i = 0; i < orders; ++i) order[i] = static_cast<uint8_t>(i % 2);
    b.order(order);
    b.pattern(rows)
        .cell(0, 0, {.note = 49, .instrument = 1})
        .cell(rows / 2, 1, {.note = 61, .instrument = 1});
    b.pattern(rows).cell(0, 0, {.note = 37, .instrument = 1});
    b.instrument().sample(XmSample::square8(64).loop_forward(0, 64));
    return b.build();
}

struct Song {
    std::vector<uint8_t> bytes;
    uint32_t flags;
    const char* title;
    bool starts; // false: it ends inside the pre-render, so the start fails
};

// A tiny deterministic generator, so a failure can be replayed.
struct Lcg {
    uint32_t state;
    uint32_t next(uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

class Stress : public ::testing::Test {
  protected:
    void SetUp() override {
        devtest_reset();
        devtest_set_realtime(true);
        music_set_volume(25);
    }
    void TearDown() override {
        music_stop();
        devtest_reset();
    }
};

TEST_F(Stress, PublicInterfaceAgainstTheOutputThread) {
    const Song songs[] = {
        // 4 x 16 rows: loops for as long as it is left alone.
        {song("Looping", 16, ORDERS), 0, "Looping", true},
        // 20 rows: ends about 60 ms after its start (unless jumps and pauses hold it up).
        {song("Ends soon", 10, 2), MUSIC_NO_LOOP, "Ends soon", true},
        {song("Ends soon", 10, 2), MUSIC_NO_LOOP | MUSIC_START_PAUSED, "Ends soon", true},
        // 8 rows: over before the ring is full.
        {song("Too short", 4, 2), MUSIC_NO_LOOP, "", false},
    };

    // Rounds: a start, then calls for a while (long enough, often, for a no-loop song to end
    // by itself among them), now and then a stop or another start in the middle.
    Lcg random{12345};
    const Song* current = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    uint32_t starts = 0, ops = 0;
    uint64_t heard = 0; // the heard clock never goes back within one song
    auto start = [&](const Song& s) {
        void* handle = music_start(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()),
                                   SOURCE_MEMORY | s.flags);
        EXPECT_EQ(handle != nullptr, s.starts) << s.title;
        current = handle ? &s : nullptr;
        starts += handle != nullptr;
        heard = 0;
    };
    for (uint32_t round = 0; ops < 20000 && std::chrono::steady_clock::now() < deadline; ++round) {
        const Song& first = songs[round % std::size(songs)];
        start(first);
        // A no-loop song gets time to end by itself among the calls.
        const auto round_end =
            std::chrono::steady_clock::now() +
            std::chrono::milliseconds((first.flags & MUSIC_NO_LOOP) ? 600 : random.next(400));
        for (; ops < 20000 && std::chrono::steady_clock::now() < round_end; ++ops) {
            const uint32_t op = random.next(1000);
            if (op < 3) {
                start(songs[random.next(std::size(songs))]);
            } else if (op < 6) {
                music_stop();
                current = nullptr;
                heard = 0;
                ASSERT_EQ(music_get_heard_frames(), 0u);
                ASSERT_EQ(music_is_playing(), 0);
                ASSERT_FALSE(devtest_open());
                ASSERT_EQ(music_get_position(), 0u);
                ASSERT_EQ(music_get_levels(), 0u);
                ASSERT_EQ(music_get_play_time(), 0u);
                ASSERT_STREQ(music_get_title(), "");
            } else if (op < 16) {
                music_pause();
            } else if (op < 148) {
                music_resume();
            } else if (op < 150) {
                music_jump_to_order(random.next(2 * ORDERS)); // half of them past the end
            } else if (op < 270) {
                music_set_volume(random.next(30));
            } else if (op < 500) {
                const uint64_t now = music_get_heard_frames();
                if (now != 0) {
                    ASSERT_GE(now, heard);
                    heard = now;
                }
                MusicChannelState channel;
                for (uint32_t c = 0; c < 3; ++c) {
                    if (music_get_channel(c, &channel)) {
                        ASSERT_LT(c, 2u); // the songs have two channels
                        ASSERT_LE(channel.volume, 127u);
                        ASSERT_LE(channel.level, 32767u);
                    }
                }
                MusicSongInfo info;
                if (music_get_song_info(&info)) {
                    ASSERT_EQ(info.channels, 2u);
                }
                (void)music_is_playing();
            } else if (op < 900) {
                const uint32_t position = music_get_position();
                const uint32_t levels = music_get_levels();
                (void)music_get_play_time();
                ASSERT_LT(position >> 16, ORDERS);
                ASSERT_LE(levels >> 16, 32767u);
                ASSERT_LE(levels & 0xFFFF, 32767u);
                // The title of the song started last, or "" once it has ended by itself.
                const std::string title = music_get_title();
                if (title.empty()) {
                    current = nullptr;
                } else {
                    ASSERT_TRUE(current && title == current->title) << title;
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1 + random.next(20)));
            }
        }
    }
    EXPECT_GT(starts, 0u);

    // Whatever is left: a no-loop song ends and releases itself, a looping one is stopped.
    if (current && (current->flags & MUSIC_NO_LOOP)) {
        music_resume();
        const auto end_wait = std::chrono::steady_clock::now() + 5s;
        while (player_song_active() && std::chrono::steady_clock::now() < end_wait)
            std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(player_song_active());
        EXPECT_FALSE(devtest_open());
        EXPECT_STREQ(music_get_title(), "");
    }
    music_stop();
    EXPECT_FALSE(devtest_open());
}

// Starts and stops from two threads at once, against the rule of one application thread: each
// waits for the other instead of sharing the player's state with it (two at once corrupted the
// heap). Every start succeeds; what is left is the song started last.
TEST_F(Stress, StartsAndStopsFromTwoThreadsTakeTurns) {
    const std::vector<uint8_t> bytes = song("Either", 16, ORDERS);
    std::atomic<int> started{0};
    auto starter = [&](int stops) {
        for (int i = 0; i < 40; ++i) {
            started += music_start(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                   SOURCE_MEMORY) != nullptr;
            if (i % stops == 0) music_stop();
        }
    };
    std::thread a(starter, 3), b(starter, 5);
    a.join();
    b.join();
    EXPECT_EQ(started.load(), 80);
    music_stop();
    EXPECT_FALSE(devtest_open());
}

} // namespace
