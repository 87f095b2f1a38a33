#include "tools/xmtool/render_song.h"
#include "tools/common/output_file.h"
#include "tools/xmtool/commands.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>
#include <vexomarin/offline.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace vex::xmtool {
namespace {

constexpr uint32_t FRAMES_PER_SECOND = 48000;

void trace_line(const MusicTraceLine* t, void* user) {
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

    bool any_failed() { return sound.failed() || !stats.check() || !trace.check(); }
    const std::string& first_error() const {
        return sound.failed() ? sound.error() : stats.failed() ? stats.error() : trace.error();
    }
};

// Renders until the song ends, the cap or the first failed write.
void render_blocks(const RenderSettings& s, const RenderJob& job, bool progress, Outputs& out,
                   AudioWriter& writer) {
    MusicBlockInfo info;
    uint64_t written = 0;
    while (written < s.max_blocks) {
        // Rendered where the writer sends it from.
        int16_t* block = writer.room(MUSIC_RENDER_BLOCK_FRAMES);
        if (!block || !music_render_block(block, &info)) break;
        // The last block of a pass holds fewer of the song's frames than 1024.
        writer.advance(info.frames);
        if (out.stats.is_open()) {
            std::fprintf(out.stats.stream(),
                         "%" PRIu64 " %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32
                         "\n",
                         written, info.position >> 16, info.position & 0xFFFF, info.levels >> 16,
                         info.levels & 0xFFFF, info.play_time_ms);
        }
        if (out.any_failed()) break;
        ++written;
        if (progress && written % 256 == 0) {
            std::fprintf(stderr, "\rrendering %s: %.1f s, order %" PRIu32 " row %" PRIu32 " ",
                         job.in.c_str(),
                         double(written * MUSIC_RENDER_BLOCK_FRAMES) / FRAMES_PER_SECOND,
                         info.position >> 16, info.position & 0xFFFF);
        }
    }
    if (progress) std::fprintf(stderr, "\r%*s\r", 72, "");
}

} // namespace

int render_song(const RenderSettings& s, const RenderJob& job, bool progress, std::string& error) {
    std::vector<uint8_t> song;
    if (!read_file(job.in, song, error)) return EXIT_FAILED;
    const uint32_t flags = SOURCE_MEMORY | (s.mode == RenderMode::loop      ? 0u
                                            : s.mode == RenderMode::no_loop ? MUSIC_NO_LOOP
                                                                            : MUSIC_ONE_PASS);
    static const uint8_t nothing = 0; // the player takes a null source as "nothing to play"
    if (!music_render_open(song.empty() ? &nothing : song.data(),
                           static_cast<uint32_t>(song.size()), flags, s.volume_level)) {
        error = job.in + ": not a module this player can load: " + music_last_error();
        return EXIT_FAILED;
    }

    Outputs out;
    AudioWriter writer;
    bool ok = (job.stats.empty() || out.stats.open(job.stats)) &&
              (job.trace.empty() || out.trace.open(job.trace)) &&
              writer.begin(out.sound, job.out, job.format);
    if (ok) {
        if (out.trace.is_open()) music_render_set_trace(trace_line, out.trace.stream());
        render_blocks(s, job, progress, out, writer);
    }
    music_render_close(); // the trace too
    ok = ok && writer.finish() && !out.any_failed();
    // The sound last: when it is there, so is everything else.
    ok = ok && out.stats.commit() && out.trace.commit() && out.sound.commit();
    if (!ok) {
        error = out.first_error();
        out.sound.discard();
        out.stats.discard();
        out.trace.discard();
        return EXIT_FAILED;
    }
    return 0;
}

} // namespace vex::xmtool
