// The real-time contract of the handle calls an audio callback makes: none of them allocates or
// takes a lock. This program counts every malloc family call and every mutex lock it makes
// itself (its own definitions stand in front of the C library's), so it is built only without
// the sanitizers, which put their own in that place.
#include "xmbuild/xm_builder.h"

#include <vexomarin/player.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <vector>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<bool> armed{false};
std::atomic<int> allocations{0}, locks{0};

using LockFunction = int (*)(pthread_mutex_t*);
LockFunction real_lock = nullptr, real_trylock = nullptr;

void count_allocation() {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}

} // namespace

extern "C" {

void* malloc(size_t n) {
    count_allocation();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    count_allocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    count_allocation();
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    count_allocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    count_allocation();
    *out = __libc_memalign(alignment, n);
    return *out ? 0 : 12; // ENOMEM
}
int pthread_mutex_lock(pthread_mutex_t* m) {
    if (armed.load(std::memory_order_relaxed)) locks.fetch_add(1);
    return real_lock(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    if (armed.load(std::memory_order_relaxed)) locks.fetch_add(1);
    return real_trylock(m);
}

} // extern "C"

namespace {

struct Resolve {
    Resolve() {
        real_lock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        real_trylock = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    }
} resolve;

TEST(RealTime, RenderControlsAndGettersNeitherAllocateNorLock) {
    vex::XmBuilder b;
    b.channels(4).speed(3).bpm(150).order({0, 1, 0});
    b.pattern(16)
        .cell(0, 0, {.note = 49, .instrument = 1})
        .cell(4, 1, {.note = 61, .instrument = 1, .effect = 4, .param = 0x44})
        .cell(8, 2, {.note = 37, .instrument = 1, .effect = 14, .param = 0xD2});
    b.pattern(8).cell(0, 3, {.note = 40, .instrument = 1});
    b.instrument().sample(vex::XmSample::square16(128).loop_pingpong(0, 128));
    const std::vector<uint8_t> bytes = b.build();
    VexSong* song = nullptr;
    VexPlayer* player = nullptr;
    ASSERT_EQ(vex_song_load(bytes.data(), bytes.size(), &song), VEX_OK);
    ASSERT_EQ(vex_player_create(song, 44100, VEX_PLAY_LOOP, &player), VEX_OK);
    ASSERT_NE(real_lock, nullptr);
    // The calls' buffers exist before the count starts, as an audio callback's do.
    std::vector<int16_t> s16(2 * 4096);
    std::vector<float> f32(2 * 4096);
    VexNoteEvent events[64];
    MusicChannelState channel;
    VexSongInfo info;
    uint64_t landed = 0;

    armed = true;
    size_t rendered = 0;
    for (size_t k = 0; k < 400; ++k) {
        const size_t n = 1 + (k * 331) % 4096;
        rendered += k % 2 ? vex_player_render_s16(player, s16.data(), n)
                          : vex_player_render_f32(player, f32.data(), n);
        vex_player_note_events(player, events, 64);
        vex_player_channel(player, k % 4, &channel);
        vex_player_position(player);
        vex_player_frames(player);
        if (k % 50 == 10) vex_player_set_volume(player, k % 26);
        if (k % 97 == 5) vex_player_jump_to_order(player, k % 3);
        if (k % 133 == 7) vex_player_seek_ms(player, k * 10, &landed);
    }
    vex_song_info(song, &info);
    vex_song_instrument_name(song, 0);
    armed = false;

    EXPECT_GT(rendered, 0u);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);
    vex_player_free(player);
    vex_song_free(song);
}

// The counting itself works, or the test above would prove nothing.
TEST(RealTime, TheCountsSeeAnAllocationAndALock) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    armed = true;
    void* p = std::malloc(16);
    pthread_mutex_lock(&m);
    armed = false;
    pthread_mutex_unlock(&m);
    std::free(p);
    EXPECT_GE(allocations.load(), 1);
    EXPECT_GE(locks.load(), 1);
    allocations = 0;
    locks = 0;
}

} // namespace
