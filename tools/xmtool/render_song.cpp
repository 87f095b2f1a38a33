/*
 * Renders one song offline through a player handle, block by block, and keeps the results only
 * when every step has succeeded. The module is loaded and the player moved to its starting point
 * before an output is opened, so a bad module or start time ends the job early. Trace and
 * statistics are hooked up after the seek and so cover only what is rendered. Each block goes
 * straight into the audio writer's room, and a failed write is noticed after the block that met
 * it. The outputs are committed at the very end, or all discarded.
 */
#include "tools/xmtool/render_song.h"
#include "tools/common/output_file.h"
#include "tools/xmtool/commands.h"
#include "tools/xmtool/song_dump.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>
#include <vexomarin/player.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

namespace vex::xmtool {
namespace {

// render_blocks asks the writer for a whole block of room at once, so a block must not outgrow it.
static_assert(RENDER_BLOCK_FRAMES <= AUDIO_ROOM_FRAMES);
static_assert(VEX_PLAY_NO_LOOP == MUSIC_NO_LOOP && VEX_PLAY_ONE_PASS == MUSIC_ONE_PASS);

// Called with the stream given to vex_player_set_trace as user. The step's two halves are printed
// as one run of 16 hex digits: integer 1 and fraction 0x80000000 give 0000000180000000.
void trace_line(const VexTraceLine* t, void* user) {
    FILE* f = static_cast<FILE*>(user);
    std::fprintf(f,
                 "%" PRId32 " %" PRId32 " %" PRId32 " %" PRIu32 " %" PRId32 " %" PRId32 " %" PRId32
                 " %" PRId32 " %" PRId32 " %" PRIu32 " %" PRIu32 " %08" PRIx32 "%08" PRIx32 "\n",
                 t->order, t->row, t->tick, t->channel, t->period, t->period_delta, t->volume,
                 t->volume_delta, t->panning, t->final_volume, t->final_pan, t->step_integer,
                 t->step_fraction);
}

struct Outputs {
    cli::OutputFile sound, stats, trace;

    // The statistics and the trace are written by fprintf straight to their streams, so check()
    // has to look there for errors.
    bool any_failed() { return sound.failed() || !stats.check() || !trace.check(); }
    // Only meaningful after a failure: with sound and stats sound, it returns the trace's error,
    // whatever that holds. The order is fixed, not that in which the failures happened.
    const std::string& first_error() const {
        return sound.failed() ? sound.error() : stats.failed() ? stats.error() : trace.error();
    }
};

uint32_t play_flags(RenderMode mode) {
    return mode == RenderMode::loop      ? VEX_PLAY_LOOP
           : mode == RenderMode::no_loop ? VEX_PLAY_NO_LOOP
                                         : VEX_PLAY_ONE_PASS;
}

struct SongFree {
    void operator()(VexSong* song) const { vex_song_free(song); }
};
struct PlayerFree {
    void operator()(VexPlayer* player) const { vex_player_free(player); }
};

// A player handle: any rate, from any point, with each block's statistics when asked for.
struct PlayerSource {
    // Declared before the player so that it is destroyed after it: the player was created from
    // this song.
    std::unique_ptr<VexSong, SongFree> song;
    std::unique_ptr<VexPlayer, PlayerFree> player;
    bool floats = false;
    FILE* stats = nullptr; // null: none
    // Counts blocks from where the render starts, not from the start of the song.
    uint64_t index = 0;

    size_t render(void* out) {
        VexPlayer* p = player.get();
        const size_t frames =
            floats ? vex_player_render_f32(p, static_cast<float*>(out), RENDER_BLOCK_FRAMES)
                   : vex_player_render_s16(p, static_cast<int16_t*>(out), RENDER_BLOCK_FRAMES);
        // Read after rendering, so a line tells the state at the block's end. The position packs
        // order and row: 0x00030010 is order 3, row 16. The sums are divided by 1024 even when the
        // last block is shorter.
        if (stats && frames > 0) {
            VexPlayStats at;
            vex_player_stats(p, &at);
            std::fprintf(
                stats, "%" PRIu64 " %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 "\n",
                index++, at.position >> 16, at.position & 0xFFFF, at.left_sum >> 10,
                at.right_sum >> 10, at.play_time_ms);
        }
        return frames;
    }
    uint32_t position() const { return vex_player_position(player.get()); }
};

const uint8_t NOTHING = 0; // the player takes a null source as "nothing to play"

const void* song_bytes(const std::vector<uint8_t>& song) {
    // An empty vector's data() may be null, so an empty file gets a real address with size 0.
    return song.empty() ? &NOTHING : song.data();
}

// The song in a player at the settings' rate, level and starting point; false with the reason.
bool open_player(const RenderSettings& s, const std::vector<uint8_t>& bytes, PlayerSource& source,
                 uint64_t& landed_ms, std::string& error) {
    VexSong* song = nullptr;
    VexLoadReport report;
    const int loaded = vex_song_load_reported(song_bytes(bytes), bytes.size(), &song, &report);
    // Owned before the result is looked at, so the early returns below leak nothing.
    source.song.reset(song);
    if (loaded != VEX_OK) {
        error = std::string("not a module this player can load: ") + report.reason;
        return false;
    }
    VexPlayer* player = nullptr;
    const int created = vex_player_create(song, s.layout.rate, play_flags(s.mode), &player);
    source.player.reset(player);
    source.floats = s.layout.floats;
    if (created != VEX_OK) {
        error = vex_error_string(created);
        return false;
    }
    // Set before the first frame, the level holds from it, as a block render's does.
    vex_player_set_volume(player, s.volume_level);
    landed_ms = 0;
    // The optional is tested, not its value, so a start of 0 still seeks.
    const int sought = s.start_ms ? vex_player_seek_ms(player, *s.start_ms, &landed_ms) : VEX_OK;
    if (sought != VEX_OK) {
        error = vex_error_string(sought);
        return false;
    }
    // An empty file would look like a render that went wrong, or like silence.
    if (s.start_ms && vex_player_ended(player)) {
        VexSongInfo info{};
        vex_song_info(song, &info);
        error = "--start " + pass_length_text(*s.start_ms * MUSIC_FRAMES_PER_SECOND / 1000) +
                " is at or past the end of the song";
        // The pass length is the song's end only when one pass is played.
        if (s.mode == RenderMode::one_pass && info.pass_frames != 0)
            error += " (" + pass_length_text(info.pass_frames) + " long)";
        error += ": nothing to render";
        return false;
    }
    return true;
}

// Renders until the song ends, the cap or the first failed write.
void render_blocks(const RenderSettings& s, const RenderJob& job, bool progress, uint64_t start_ms,
                   PlayerSource& source, Outputs& out, AudioWriter& writer) {
    uint64_t written = 0;
    while (written < s.max_blocks) {
        // Rendered where the writer sends it from.
        void* const room = writer.room(RENDER_BLOCK_FRAMES);
        // No room stops the loop just as the song's end does; render_song then learns from
        // finish() and any_failed() whether it was a failure.
        const size_t frames = room ? source.render(room) : 0;
        if (frames == 0) break;
        // The last block of a pass holds fewer of the song's frames.
        writer.advance(frames);
        if (out.any_failed()) break;
        ++written;
        // Every 256 blocks is 262144 frames, about 5.5 seconds of sound at 48000 per second.
        if (progress && written % 256 == 0) {
            const uint32_t at = source.position();
            std::fprintf(stderr, "\rrendering %s: %.1f s, order %" PRIu32 " row %" PRIu32 " ",
                         job.in.c_str(),
                         double(start_ms) / 1000 +
                             double(written * RENDER_BLOCK_FRAMES) / s.layout.rate,
                         at >> 16, at & 0xFFFF);
        }
    }
    if (progress) std::fprintf(stderr, "\r%*s\r", 72, "");
}

} // namespace

int render_song(const RenderSettings& s, const RenderJob& job, bool progress, std::string& error) {
    std::vector<uint8_t> song;
    if (!read_file(job.in, song, error)) return EXIT_FAILED;
    PlayerSource player;
    uint64_t start_ms = 0;
    if (!open_player(s, song, player, start_ms, error)) {
        error = input_name(job.in) + ": " + error;
        return EXIT_FAILED;
    }

    Outputs out;
    AudioWriter writer;
    // An empty path means the output is not wanted. The chain stops at the first that fails to
    // open.
    bool ok = (job.stats.empty() || out.stats.open(job.stats)) &&
              (job.trace.empty() || out.trace.open(job.trace)) &&
              writer.begin(out.sound, job.out, job.format, s.layout);
    if (ok) {
        if (out.trace.is_open())
            vex_player_set_trace(player.player.get(), trace_line, out.trace.stream());
        if (out.stats.is_open()) player.stats = out.stats.stream();
        render_blocks(s, job, progress, start_ms, player, out, writer);
    }
    // Failures are asked for again after finish(), which may be the first to meet one.
    ok = ok && writer.finish() && !out.any_failed();
    // The sound last: when it is there, so is everything else.
    ok = ok && out.stats.commit() && out.trace.commit() && out.sound.commit();
    if (!ok) {
        // Taken before the discards; a failed commit ends up here too.
        error = out.first_error();
        out.sound.discard();
        out.stats.discard();
        out.trace.discard();
        return EXIT_FAILED;
    }
    return 0;
}

} // namespace vex::xmtool
