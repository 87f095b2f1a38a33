// Offline rendering: blocks pulled one at a time from a song and player of the interface's own,
// without a device or a thread. Nothing here touches the ten operations' song.
#include "player/core/player_state.h"
#include "player/core/pull.h"
#include "player/core/song_load.h"
#include "player/engine/mixer.h"
#include "player/core/last_error.h"
#include "player/offline/offline_mix.h"
#include "player/song/loader.h"
#include "player/core/volume_table.h"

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
    // Plays song, so it is freed before it.
    VexPlayer* player;
    bool paused; // MUSIC_START_PAUSED: every block silent, the song standing still
    MusicTraceFunction trace;
};
OfflineSong offline;

void trace_channel(uint32_t index, void* user) {
    const PlayState& play = offline.player->play;
    const MusicChannel& ch = play.channels[index];
    const MixerVoice& v = *ch.voice;
    const MusicTraceLine line{play.song.order, play.song.row,   play.song.tick, index,
                              ch.period,       ch.period_delta, ch.volume,      ch.volume_delta,
                              ch.panning,      v.final_volume,  v.final_pan,    v.step_integer,
                              v.step_fraction};
    offline.trace(&line, user);
}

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
    // Only the two ending flags reach the player; the source bits were for the loader, and
    // MUSIC_START_PAUSED is kept in offline.paused and handled block by block.
    const int created = player_create(offline.song, 48000, flags & (MUSIC_NO_LOOP | MUSIC_ONE_PASS),
                                      nullptr, &offline.player);
    if (created != VEX_OK) {
        close_offline();
        set_last_error(created, vex_error_string(created));
        return 0;
    }
    offline.player->volume = master_volume_for_level(volume_level);
    offline.paused = (flags & MUSIC_START_PAUSED) != 0;
    set_last_error(VEX_OK, "");
    return 1;
}

int music_render_block(void* out, MusicBlockInfo* info) {
    if (!offline.player || !out) return 0;
    VexPlayer& p = *offline.player;
    // Straight into the caller's block when it can hold 16-bit samples where it is.
    alignas(16) int16_t aside[2 * OUT_BLOCK_FRAMES];
    const bool aligned = reinterpret_cast<uintptr_t>(out) % alignof(int16_t) == 0;
    int16_t* samples = aligned ? static_cast<int16_t*>(out) : aside;
    uint32_t left_sum = 0, right_sum = 0;
    // A paused block counts as a full one; only a pull can shorten it.
    size_t frames = OUT_BLOCK_FRAMES;
    if (offline.paused) {
        std::memset(samples, 0, OUT_BLOCK_BYTES);
    } else {
        frames = player_pull_s16(p, samples, OUT_BLOCK_FRAMES, left_sum, right_sum);
        // Closing the song empties offline, so later calls stop at the first check until the next
        // open.
        if (frames == 0) {
            // Ended: this block, abandoned or silent, is not output.
            close_offline();
            return 0;
        }
        // The last block may be short: its rest is silenced at 4 bytes per stereo frame, so 24
        // missing frames clear 96 bytes.
        std::memset(samples + 2 * frames, 0, (OUT_BLOCK_FRAMES - frames) * 4);
    }
    if (!aligned) std::memcpy(out, aside, OUT_BLOCK_BYTES);
    if (info) {
        const SongState& song = p.play.song;
        // Order 3, row 16 gives 0x00030010; the masks keep each value within its own half.
        info->position = offline.paused ? 0
                                        : (static_cast<uint32_t>(song.order) & 0xFFFF) << 16 |
                                              (static_cast<uint32_t>(song.row) & 0xFFFF);
        // The shift divides by 1024 even when fewer frames came, so a short last block reads
        // lower; a left sum of 2048000 gives 2000.
        info->levels = (left_sum >> 10) << 16 | (right_sum >> 10);
        info->play_time_ms = p.play_time_ms;
        info->frames = static_cast<uint32_t>(frames);
    }
    return 1;
}

// Needs an open song and lasts only until it closes, because close_offline clears it; set it again
// after each open. A null function removes the hook, so trace_channel never meets a null
// offline.trace.
void music_render_set_trace(MusicTraceFunction function, void* user) {
    if (!offline.player) return;
    offline.trace = function;
    offline.player->play.trace_hook = function ? trace_channel : nullptr;
    offline.player->play.trace_user = user;
}

void music_render_close(void) {
    close_offline();
}

} // extern "C"
