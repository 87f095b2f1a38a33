#include "tools/xmtool/play_display.h"
#include "tools/xmtool/terminal.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>

#include <algorithm>
#include <cstdio>

namespace vex::xmtool {

const char* const PLAY_KEYS =
    "keys: space pause, + - volume, n p next/previous order (wraps), h keys, q quit";

namespace {

constexpr int PLAIN_WIDTH = 80; // what a line is fitted to when the output is no terminal
constexpr int METER_CELLS = 12;

// A bar of `width` cells, `lit` of them lit.
std::string bar(int lit, int width) {
    return std::string(static_cast<size_t>(lit), '#') +
           std::string(static_cast<size_t>(width - lit), '.');
}

// A bar of `width` cells for a value 0..limit, in proportion.
std::string linear_bar(uint32_t value, uint32_t limit, int width) {
    return bar(static_cast<int>(std::min(value, limit) * static_cast<uint64_t>(width) /
                                (uint64_t{limit} + 1)),
               width);
}

// m:ss.t of a count of frames.
std::string clock_text(uint64_t frames) {
    const uint64_t tenths = frames / (MUSIC_FRAMES_PER_SECOND / 10);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu",
                  static_cast<unsigned long long>(tenths / 600),
                  static_cast<unsigned long long>(tenths / 10 % 60),
                  static_cast<unsigned long long>(tenths % 10));
    return text;
}

// C-4, C#4 ... for 1..96; "off" for a key off; "..." for none.
std::string note_text(uint32_t note) {
    if (note == MUSIC_NOTE_KEY_OFF) return "off";
    if (note == 0 || note > 96) return "...";
    static const char* const names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
    return names[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

std::string fitted(std::string line, int width) {
    if (static_cast<int>(line.size()) > width) line.resize(static_cast<size_t>(std::max(width, 0)));
    return line;
}

} // namespace

PlayDisplay::PlayDisplay(std::string title, bool terminal)
    : title_(std::move(title)), terminal_(terminal) {
    MusicSongInfo info;
    if (music_get_song_info(&info)) {
        pass_frames_ = info.pass_frames;
        channels_ = info.channels;
    }
    seen_starts_.assign(channels_, 0);
}

void PlayDisplay::toggle_keys() {
    show_keys_ = !show_keys_;
    if (!terminal_) std::printf("%s\n", PLAY_KEYS);
}

std::string PlayDisplay::status_line(bool paused, uint32_t volume, int width) const {
    const uint32_t pos = music_get_position();
    const uint32_t levels = music_get_levels();
    std::string time = clock_text(music_get_heard_frames());
    if (pass_frames_ != 0) time += " / " + clock_text(pass_frames_);
    char middle[96];
    std::snprintf(middle, sizeof middle, "  order %3u row %3u  %s", pos >> 16, pos & 0xFFFF,
                  time.c_str());
    char tail[48];
    std::snprintf(tail, sizeof tail, "  vol %2u%s%s", volume, paused ? "  [paused]" : "",
                  show_keys_ ? "" : "  h keys");

    // The title gives way first, down to 8 characters; then the meters shrink and go.
    const int fixed = static_cast<int>(std::string(middle).size() + std::string(tail).size());
    std::string title = title_;
    const int title_room = std::max(8, width - fixed - 2 * 5);
    if (static_cast<int>(title.size()) > title_room) title.resize(static_cast<size_t>(title_room));
    const int meter_room = width - fixed - static_cast<int>(title.size()) - 7; // "  L  R "
    const int cells = std::min(METER_CELLS, meter_room / 2);
    std::string line = title + middle;
    if (cells >= 3) {
        line += "  L " + bar(level_meter_cells(levels >> 16, cells), cells) + " R " +
                bar(level_meter_cells(levels & 0xFFFF, cells), cells);
    }
    return fitted(line + tail, width);
}

std::string PlayDisplay::channel_line(uint32_t channel, int width) {
    MusicChannelState c{};
    if (!music_get_channel(channel, &c)) return "";
    // A mark on a channel that started a note since the previous draw.
    const bool hit = c.note_starts != seen_starts_[channel];
    seen_starts_[channel] = c.note_starts;
    char head[32];
    std::snprintf(head, sizeof head, "%3u %c%s ", channel + 1, hit ? '*' : ' ',
                  note_text(c.note).c_str());
    std::string line = head;
    if (c.instrument != 0) {
        char ins[16];
        std::snprintf(ins, sizeof ins, "%3u ", c.instrument);
        line += ins;
    } else {
        line += "    ";
    }
    const int bar_cells = std::min(32, width - static_cast<int>(line.size()));
    if (bar_cells > 0) line += linear_bar(c.volume, 127, bar_cells);
    return fitted(line, width);
}

void PlayDisplay::draw(bool paused, uint32_t volume) {
    int columns = PLAIN_WIDTH, rows = 0;
    if (terminal_ && !term_size(columns, rows)) columns = PLAIN_WIDTH;
    // One column spare: a line that fills the last one wraps on some terminals.
    const int width = columns - 1;
    if (!terminal_) {
        std::printf("%s\n", status_line(paused, volume, width).c_str());
        std::fflush(stdout);
        return;
    }
    std::string out = "\r" + status_line(paused, volume, width) + "\033[K";
    // Lines under the status line, as far as the rows go without scrolling the status away.
    int below = 0;
    const int room = rows - 2;
    if (show_keys_ && room >= 1) {
        out += "\n" + fitted(PLAY_KEYS, width) + "\033[K";
        below++;
    }
    for (uint32_t ch = 0; ch < channels_ && below < room; ch++, below++)
        out += "\n" + channel_line(ch, width) + "\033[K";
    out += "\033[J"; // what an earlier, longer draw left below
    // Back to the status line's first column: a terminal that rewraps its lines when it is made
    // narrower keeps the cursor on the first of the status line's rows, where the next draw
    // starts, instead of leaving the rows above it standing.
    if (below > 0) out += "\033[" + std::to_string(below) + "A";
    out += "\r";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

void PlayDisplay::finish() {
    if (terminal_) std::fputs("\n\033[J", stdout);
    std::fflush(stdout);
}

} // namespace vex::xmtool
