// Player handles: creation, the render calls, the controls and the getters.
#include "player/core/player_state.h"
#include "player/core/pull.h"
#include "player/core/song_load.h"
#include "player/core/volume_table.h"
#include "player/engine/mixer.h"
#include "player/engine/sequencer.h"
#include "player/song/module.h"

#include <vexomarin/player.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace vex;

namespace {

// Rounds bytes up to the next multiple of the strictest fundamental alignment, a power of two:
// with 16, 20 becomes 32 and 32 stays. Each part of the player's single allocation is padded this
// way so that the part after it starts aligned.
size_t aligned(size_t bytes) {
    return (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

constexpr uint32_t PLAY_FLAGS = VEX_PLAY_NO_LOOP | VEX_PLAY_ONE_PASS;

// A channel's line after its update on a tick, for the player's trace function.
void player_trace_channel(uint32_t index, void* user) {
    // user is the player itself, not the caller's pointer. vex_player_set_trace installs this hook
    // only along with a function, so p.trace needs no null check here.
    const VexPlayer& p = *static_cast<const VexPlayer*>(user);
    const PlayState& play = p.play;
    const MusicChannel& ch = play.channels[index];
    const MixerVoice& v = *ch.voice;
    const VexTraceLine line{play.song.order, play.song.row,   play.song.tick, index,
                            ch.period,       ch.period_delta, ch.volume,      ch.volume_delta,
                            ch.panning,      v.final_volume,  v.final_pan,    v.step_integer,
                            v.step_fraction};
    p.trace(&line, p.trace_user);
}

} // namespace

int vex::player_create(const VexSong* song, uint32_t rate, uint32_t flags, const PlayerWatch* watch,
                       VexPlayer** out) {
    *out = nullptr;
    // The player, its voices, channels and finetunes in one block.
    const Module& m = song->module;
    const size_t player_bytes = aligned(sizeof(VexPlayer));
    // Two voices a channel: channel ch has voices 2 x ch and 2 x ch + 1, the pair that
    // vex_player_channel reads.
    const size_t voices_bytes = aligned(sizeof(MixerVoice) * 2 * m.channel_count);
    const size_t channels_bytes = aligned(sizeof(MusicChannel) * m.channel_count);
    // Zeroed memory is the starting state of the voices, channels and finetunes, which get no
    // constructor call. The finetunes are single bytes and come last, so their size needs no
    // rounding.
    auto* block = static_cast<uint8_t*>(
        std::calloc(1, player_bytes + voices_bytes + channels_bytes + finetune_slots(m)));
    if (!block) return VEX_ERROR_OUT_OF_MEMORY;
    auto* p = new (block) VexPlayer{};
    // Held only once the allocation has succeeded, so the failure return has nothing to release;
    // vex_player_free gives the hold back.
    song_hold(*song);
    p->song = song;
    p->flags = flags & PLAY_FLAGS;
    p->watch = watch;
    PlayState& play = p->play;
    play.module = &m;
    play.voices = reinterpret_cast<MixerVoice*>(block + player_bytes);
    play.channels = reinterpret_cast<MusicChannel*>(block + player_bytes + voices_bytes);
    play.finetunes =
        reinterpret_cast<int8_t*>(block + player_bytes + voices_bytes + channels_bytes);
    play.rate = rate;
    play.fallback_step = mix_fallback_step(rate);
    play.no_loop = (flags & VEX_PLAY_NO_LOOP) != 0;
    play.one_pass = (flags & VEX_PLAY_ONE_PASS) != 0;
    p->volume = p->volume_from = MASTER_VOLUME_UNITY;
    // Runs after the module, channels and rate are set, since the restart starts the sequencer on
    // them and reads each channel's note count.
    player_restart(*p);
    *out = p;
    return VEX_OK;
}

extern "C" {

int vex_player_create(const VexSong* song, uint32_t rate, uint32_t flags, VexPlayer** out) {
    if (!out) return VEX_ERROR_ARGUMENT;
    *out = nullptr;
    if (!song) return VEX_ERROR_NO_SONG;
    if (rate < PLAYER_RATE_MIN || rate > PLAYER_RATE_MAX) return VEX_ERROR_RATE;
    if (flags & ~PLAY_FLAGS) return VEX_ERROR_FLAGS;
    // Handles made here are watched, which gliding depends on: the conversion calls the watch's
    // glide without testing for null.
    return player_create(song, rate, flags, &PLAYER_WATCH, out);
}

void vex_player_free(VexPlayer* player) {
    if (!player) return;
    // Read before the block is freed, and released last because the play state points into the
    // song's module.
    const VexSong* song = player->song;
    player->~VexPlayer();
    std::free(player);
    song_release(*song);
}

size_t vex_player_render_s16(VexPlayer* player, int16_t* out, size_t frames) {
    if (!player || !out) return 0;
    uint32_t left = 0, right = 0; // in registers while the call runs
    const size_t n = player_pull_s16(*player, out, frames, left, right);
    player->call_left_sum = left;
    player->call_right_sum = right;
    return n;
}

size_t vex_player_render_f32(VexPlayer* player, float* out, size_t frames) {
    if (!player || !out) return 0;
    uint32_t left = 0, right = 0;
    const size_t n = player_pull_f32(*player, out, frames, left, right);
    player->call_left_sum = left;
    player->call_right_sum = right;
    return n;
}

void vex_player_set_volume(VexPlayer* player, uint32_t level) {
    if (!player) return;
    player_glide_to(*player, master_volume_for_level(level));
}

} // extern "C"

void vex::player_glide_to(VexPlayer& p, uint32_t target) {
    VexPlayer* player = &p;
    // volume is the target of a glide under way, so asking for the same level again doesn't
    // restart the ramp.
    if (target == player->volume) return;
    // Before the first frame since the start or a seek nothing is heard to glide from.
    if (player->frames == player->start_frame) {
        player->volume = player->volume_from = target;
        player->glide_left = 0;
        return;
    }
    // The glide starts from where the running one has got to.
    uint32_t now = player->volume;
    if (player->glide_left > 0) {
        const int64_t from = player->volume_from, to = player->volume;
        // Linear between the two ends, in signed 64 bits because from - to is negative on a rise.
        // From 32768 to 16384 with half the ramp left: 16384 + 16384 / 2 = 24576.
        now = static_cast<uint32_t>(to + (from - to) * player->glide_left / RAMP_FRAMES);
    }
    player->volume_from = now;
    player->volume = target;
    player->glide_left = RAMP_FRAMES;
}

extern "C" {

int vex_player_jump_to_order(VexPlayer* player, uint32_t order) {
    if (!player) return VEX_ERROR_ARGUMENT;
    // Checked before anything is touched, so a refused order leaves playback as it was. An
    // accepted one also revives an ended player, since dropping the block clears song_over and
    // ended.
    if (order >= player->play.module->song_length) return VEX_ERROR_ORDER;
    // A row tick at the next frame takes the jump; the voices sounding go on.
    player_drop_block(*player);
    SongState& song = player->play.song;
    // With no samples left the next block steps the sequencer before mixing its first frame, and
    // tick 0 makes that step a row tick.
    song.samples_left = 0;
    song.tick = 0;
    song.pattern_delay = 0;
    player->play.jump_request = JUMP_PENDING | order;
    return VEX_OK;
}

uint64_t vex_player_frames(const VexPlayer* player) {
    return player ? player->frames : 0;
}

uint32_t vex_player_position(const VexPlayer* player) {
    return player ? player->position : 0;
}

// Set only when a render call asks for a frame past the last one. A call that takes exactly the
// remaining frames leaves this at 0 until the next call.
int vex_player_ended(const VexPlayer* player) {
    return player && player->ended ? 1 : 0;
}

int vex_player_channel(const VexPlayer* player, uint32_t ch, MusicChannelState* out) {
    if (!player || !out || ch >= player->play.module->channel_count) return VEX_ERROR_ARGUMENT;
    const MusicChannel& c = player->play.channels[ch];
    const MixerVoice* pair = player->play.voices + 2 * ch;
    // The voices' loudness over the last block mixed (after a seek, from the landing on).
    const uint64_t level = (uint64_t{pair[0].level_sum} + pair[1].level_sum) /
                               (OUT_BLOCK_FRAMES - player->block_first) * player->volume >>
                           15;
    *out = MusicChannelState{c.last_note,
                             c.last_instrument,
                             c.voice->final_volume,
                             c.voice->final_pan,
                             level > 32767 ? 32767u : static_cast<uint32_t>(level),
                             c.note_starts,
                             player->note_frame[ch]};
    return VEX_OK;
}

// The position and play time are the sequencer's, which has already run to the end of the block
// mixed, so they can be ahead of vex_player_position, which follows the frames handed out.
int vex_player_stats(const VexPlayer* player, VexPlayStats* out) {
    if (!player || !out) return VEX_ERROR_ARGUMENT;
    *out = VexPlayStats{position_word(player->play.song), player->play_time_ms,
                        player->call_left_sum, player->call_right_sum};
    return VEX_OK;
}

void vex_player_set_trace(VexPlayer* player, VexTraceFunction function, void* user) {
    if (!player) return;
    player->trace = function;
    player->trace_user = user;
    // The hook gets the player as its user pointer and passes the caller's own on from trace_user.
    // Lines come as blocks are mixed, ahead of the frames being handed out.
    player->play.trace_hook = function ? player_trace_channel : nullptr;
    player->play.trace_user = player;
}

// Returns the count of the last render call's note starts, not the number written; a null out just
// asks for the count. With 1500 starts and max 2000, the 1024 kept are written and 1500 is
// returned.
size_t vex_player_note_events(const VexPlayer* player, VexNoteEvent* out, size_t max) {
    if (!player) return 0;
    const size_t kept =
        player->call_events < BLOCK_EVENTS_KEPT ? player->call_events : BLOCK_EVENTS_KEPT;
    for (size_t e = 0; out && e < kept && e < max; ++e) {
        const NoteStart& s = player->call_event[e];
        out[e] = VexNoteEvent{s.frame, s.channel, s.note, s.instrument};
    }
    return player->call_events;
}

} // extern "C"
