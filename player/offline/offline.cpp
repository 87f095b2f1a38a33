// Offline rendering, kept for existing callers: a song and player of the interface's own, pulled
// a block at a time through the handle calls (vex_player_render_s16, vex_player_stats,
// vex_player_set_trace). Nothing here touches the ten operations' song.
#include "player/base/mix_rate.h"
#include "player/core/last_error.h"
#include "player/core/player_state.h"
#include "player/core/song_load.h"
#include "player/offline/offline_mix.h"
#include "player/song/loader.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>
#include <vexomarin/player.h>

#include <cstring>

using namespace vex;

static_assert(MUSIC_RENDER_BLOCK_BYTES == OUT_BLOCK_BYTES);
static_assert(MUSIC_RENDER_BLOCK_FRAMES == OUT_BLOCK_FRAMES);

namespace {

// The song open for music_render_block: application thread only.
struct OfflineSong {
    VexSong* song;
    VexPlayer* player;
    bool paused; // MUSIC_START_PAUSED: every block silent, the song standing still
};
OfflineSong offline;

// Works on a half-opened or empty state too, since both free calls accept NULL. The player goes
// first because a song must outlive its players, and the final assignment also clears the pause
// and the trace function.
void close_offline() {
    vex_player_free(offline.player);
    vex_song_free(offline.song);
    offline = OfflineSong{};
}

} // namespace

const int32_t* vex::offline_mix_words() {
    return offline.player ? offline.player->mix : nullptr;
}

extern "C" {

int music_render_open(const void* source, uint32_t length, uint32_t flags, uint32_t volume_level) {
    close_offline();
    LoadFailure failure;
    if (song_load_source(source, length, flags, &offline.song, failure) != VEX_OK) {
        set_last_error(failure.code, failure.text);
        return 0;
    }
    const int created = vex_player_create(
        offline.song, MIX_RATE, flags & (MUSIC_NO_LOOP | MUSIC_ONE_PASS), &offline.player);
    if (created != VEX_OK) {
        close_offline();
        set_last_error(created, vex_error_string(created));
        return 0;
    }
    vex_player_set_volume(offline.player, volume_level); // before a frame: held from the first
    offline.paused = (flags & MUSIC_START_PAUSED) != 0;
    set_last_error(VEX_OK, "");
    return 1;
}

int music_render_block(void* out, MusicBlockInfo* info) {
    if (!offline.player || !out) return 0;
    // Straight into the caller's block when it can hold 16-bit samples where it is.
    alignas(16) int16_t aside[2 * OUT_BLOCK_FRAMES];
    const bool aligned = reinterpret_cast<uintptr_t>(out) % alignof(int16_t) == 0;
    int16_t* samples = aligned ? static_cast<int16_t*>(out) : aside;
    size_t frames = OUT_BLOCK_FRAMES;
    VexPlayStats stats{};
    if (offline.paused) {
        std::memset(samples, 0, OUT_BLOCK_BYTES);
    } else {
        frames = vex_player_render_s16(offline.player, samples, OUT_BLOCK_FRAMES);
        if (frames == 0) {
            // Ended: this block, abandoned or silent, is not output.
            close_offline();
            return 0;
        }
        std::memset(samples + 2 * frames, 0, (OUT_BLOCK_FRAMES - frames) * 4);
        vex_player_stats(offline.player, &stats);
    }
    if (!aligned) std::memcpy(out, aside, OUT_BLOCK_BYTES);
    if (info) {
        info->position = stats.position;
        info->levels = (stats.left_sum >> 10) << 16 | (stats.right_sum >> 10);
        info->play_time_ms = stats.play_time_ms;
        info->frames = static_cast<uint32_t>(frames);
    }
    return 1;
}

void music_render_set_trace(MusicTraceFunction function, void* user) {
    vex_player_set_trace(offline.player, function, user);
}

void music_render_close(void) {
    close_offline();
}

} // extern "C"
