// What xmtool play shows while a song plays: a status line that fits the terminal's width and,
// where the terminal has the rows, one line per channel under it (or the keys, after h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vex::xmtool {

class PlayDisplay {
  public:
    // terminal: redraw in place; otherwise one plain status line per draw.
    PlayDisplay(std::string title, bool terminal);
    void draw(bool paused, uint32_t volume);
    void toggle_keys(); // the h key
    // Leaves the status line standing and the cursor under it.
    void finish();

  private:
    std::string status_line(bool paused, uint32_t volume, int width) const;
    std::string channel_line(uint32_t channel, int width);

    std::string title_;
    bool terminal_;
    bool show_keys_ = false;
    uint64_t pass_frames_ = 0;
    uint32_t channels_ = 0;
    std::vector<uint32_t> seen_starts_; // note_starts at the previous draw, per channel
};

// The cells lit in a level meter `cells` wide for a level 0..32767 (music_get_levels' mean
// magnitude), on the web page's scale: -60 to 0 dB of full scale, a cell lit from its lower end.
inline int level_meter_cells(uint32_t level, int cells) {
    constexpr uint32_t FULL_SCALE = 32767;
    constexpr double FLOOR_DB = -60;
    if (level == 0) return 0;
    const double db = 20 * std::log10(std::min(level, FULL_SCALE) / double{FULL_SCALE});
    return std::clamp(static_cast<int>(std::floor((db - FLOOR_DB) / -FLOOR_DB * cells)), 0, cells);
}

// The keys of xmtool play, as one line.
extern const char* const PLAY_KEYS;

} // namespace vex::xmtool
