// One song rendered offline into its outputs, all of them or none: the sound, and optionally the
// per-block statistics and the per-tick trace. Shared by the single render and the batch.
#pragma once

#include "tools/xmtool/audio_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vex::xmtool {

// What the song plays: one pass (through its last row, up to where it would go back to a row it
// has played), for ever, or the player's no-loop stream (ends as the last row begins).
enum class RenderMode { one_pass, loop, no_loop };

constexpr uint32_t RENDER_BLOCK_FRAMES = 1024; // the unit of --blocks, --stats and the limits

struct RenderSettings {
    RenderMode mode = RenderMode::one_pass;
    uint64_t max_blocks = 0; // of RENDER_BLOCK_FRAMES at the layout's rate
    uint32_t volume_level = 25;
    PcmLayout layout;
    std::optional<uint64_t> start_ms; // where the render starts (the row playing then)
};

struct RenderJob {
    std::string in;
    std::string out; // "-": standard output
    AudioFormat format = AudioFormat::raw;
    // Empty: none; "-": standard output. A line for each block of RENDER_BLOCK_FRAMES written,
    // and for each channel on each tick from the start or the landing of --start on.
    std::string stats;
    std::string trace;
};

// Returns the exit code; on a failure error says why, naming the file ("NAME: reason"). progress:
// a line on stderr while it renders.
int render_song(const RenderSettings& s, const RenderJob& job, bool progress, std::string& error);

} // namespace vex::xmtool
