// What xmtool play shows while a song plays: a status line that fits the terminal's width and,
// where the terminal has the rows, one line per channel under it (or the keys, after h).
#pragma once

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

// The keys of xmtool play, as one line.
extern const char* const PLAY_KEYS;

} // namespace vex::xmtool
