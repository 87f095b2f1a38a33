/*
 * Parses rows of tracker text into pattern cells and computes integer waveforms for samples.
 * score() splits each row at its bars, trims the pieces and gives each to cell(), which cuts the
 * fixed columns for the note and byte parsers; bad text ends in bad(), which throws. The waves
 * scale one shared 32-frame shape, and no state is kept between calls.
 */
#include "tests/songs/score.h"

#include <stdexcept>
#include <string>

namespace vex::songs {
namespace {

[[noreturn]] void bad(std::string_view cell, const char* why) {
    throw std::invalid_argument("cell \"" + std::string(cell) + "\": " + why);
}

// Lower-case letters give -1 too, so a cell written "a0f" is refused.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two hex digits, or ".." for 0.
uint8_t byte_field(std::string_view text, std::string_view field, const char* what) {
    if (field == "..") return 0;
    const int hi = hex_digit(field[0]), lo = hex_digit(field[1]);
    if (hi < 0 || lo < 0) bad(text, what);
    return static_cast<uint8_t>(hi * 16 + lo);
}

uint8_t note_field(std::string_view text, std::string_view f) {
    if (f == "---") return 0;
    if (f == "===") return 97;
    // Two characters a semitone, so a name starts at an even position; an odd match such as "-C"
    // straddles two names and is refused.
    static constexpr std::string_view NAMES = "C-C#D-D#E-F-F#G-G#A-A#B-";
    const size_t at = NAMES.find(f.substr(0, 2));
    if (at == std::string_view::npos || at % 2 != 0 || f[2] < '0' || f[2] > '7')
        bad(text, "no note");
    // C-4 is 1 + 4 * 12 + 0 = 49, and B-7 is 1 + 84 + 11 = 96, just below the key-off.
    return static_cast<uint8_t>(1 + (f[2] - '0') * 12 + at / 2);
}

} // namespace

// The length is checked before any column is read, which keeps the fixed offsets here and in the
// field parsers within the text.
XmCell cell(std::string_view text) {
    // "NNN II VV EPP": fixed columns.
    if (text.size() != 13 || text[3] != ' ' || text[6] != ' ' || text[9] != ' ')
        bad(text, "not NNN II VV EPP");
    XmCell c;
    c.note = note_field(text, text.substr(0, 3));
    c.instrument = byte_field(text, text.substr(4, 2), "no instrument");
    c.volume_column = byte_field(text, text.substr(7, 2), "no volume column byte");
    const std::string_view fx = text.substr(10, 3);
    if (fx != "...") {
        const char e = fx[0];
        if (e >= '0' && e <= '9')
            c.effect = static_cast<uint8_t>(e - '0');
        else if (e >= 'A' && e <= 'Z')
            c.effect = static_cast<uint8_t>(e - 'A' + 10);
        else
            bad(text, "no effect letter");
        c.param = byte_field(text, fx.substr(1, 2), "no effect parameter");
    }
    return c;
}

XmPattern& score(XmBuilder& b, std::initializer_list<std::string_view> rows) {
    XmPattern& p = b.pattern(static_cast<uint16_t>(rows.size()));
    uint32_t row = 0;
    for (std::string_view line : rows) {
        uint32_t channel = 0;
        while (!line.empty()) {
            const size_t bar = line.find('|');
            std::string_view text = line.substr(0, bar);
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            const XmCell c = cell(text);
            // An empty cell is not written but still counts as a channel, so the next one lands in
            // its own column.
            if (c.note || c.instrument || c.volume_column || c.effect || c.param)
                p.cell(row, channel, c);
            ++channel;
            // The last cell needs its own case: npos + 1 wraps to 0 and would parse the same line
            // forever.
            line = bar == std::string_view::npos ? std::string_view() : line.substr(bar + 1);
        }
        ++row;
    }
    return p;
}

namespace {

constexpr uint32_t CYCLE = 32;

// -127..127 at frame i of the cycle. Integers only, so that every compiler and floating-point
// unit writes the same frames (the Windows build checks the same digests).
int shape_at(Wave shape, uint32_t i) {
    static constexpr int QUARTER_SINE[9] = {0, 25, 49, 71, 90, 106, 117, 125, 127};
    const int p = static_cast<int>(i % CYCLE);
    switch (shape) {
    case Wave::sine:
        // One quarter is mirrored and negated: frames 4 and 12 give 90, frames 20 and 28 give -90.
        return p <= 8    ? QUARTER_SINE[p]
               : p <= 16 ? QUARTER_SINE[16 - p]
               : p <= 24 ? -QUARTER_SINE[p - 16]
                         : -QUARTER_SINE[32 - p];
    case Wave::triangle: return p < 16 ? -127 + p * 254 / 16 : 127 - (p - 16) * 254 / 16;
    // 32 frames have 31 steps between them, so frame 31 reaches exactly 127.
    case Wave::saw: return -127 + p * 254 / 31;
    case Wave::square: return p < 16 ? 127 : -127;
    }
    return 0;
}

} // namespace

// Multiplying before dividing keeps the precision; an amplitude above 127 would not fit the
// frames.
std::vector<int8_t> wave8(Wave shape, uint32_t cycles, int amplitude) {
    std::vector<int8_t> frames(cycles * CYCLE);
    for (uint32_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int8_t>(shape_at(shape, i) * amplitude / 127);
    return frames;
}

std::vector<int16_t> wave16(Wave shape, uint32_t cycles, int amplitude) {
    std::vector<int16_t> frames(cycles * CYCLE);
    for (uint32_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16_t>(shape_at(shape, i) * amplitude / 127);
    return frames;
}

std::vector<int8_t> hiss(uint32_t frames, uint32_t seed, int amplitude) {
    std::vector<int8_t> out(frames);
    for (int8_t& f : out) {
        // Unsigned arithmetic wraps the same everywhere. The upper bits are used because the low
        // ones repeat soon; amplitude 100 takes them modulo 201, then subtracts 100, for
        // -100..100.
        seed = seed * 1103515245u + 12345u;
        f = static_cast<int8_t>(static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude);
    }
    return out;
}

} // namespace vex::songs
