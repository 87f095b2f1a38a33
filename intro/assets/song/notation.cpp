/*
 * Parses the two text notations into pattern cells. Both parsers reset the output to the wanted
 * number of empty cells, walk the text with a row counter and succeed when that counter ends
 * exactly at the wanted total. The track parser cuts its text into events, builds the cell of an
 * event's first row, then spreads the effect and the hold volume over the rows covered; whether a
 * note is sounding carries over from one event to the next. After a failure the cells may be
 * partly filled.
 */
#include "intro/assets/song/notation.h"

#include <cstdio>

namespace vex {
namespace {

// One above the highest note parse_note can return: B-7 is 7 * 12 + 11 + 1 = 96.
constexpr uint8_t NOTE_KEY_OFF = 97;
constexpr uint8_t VOLUME_COLUMN_SET = 0x10; // set volume v is written as 0x10 + v

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parse_hex2(std::string_view s, uint8_t& out) {
    if (s.size() != 2) return false;
    const int hi = hex_digit(s[0]), lo = hex_digit(s[1]);
    if (hi < 0 || lo < 0) return false;
    out = static_cast<uint8_t>(hi << 4 | lo);
    return true;
}

// Capitals only, so a lower-case letter gives -1 and ends as an unknown field.
int effect_number(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

// "C-5" / "C#5" to the XM note 1..96 (C-0 is 1), or 0 when it is not a note.
uint8_t parse_note(std::string_view s) {
    // Indexed from A, but octaves start at C, so A is 9 semitones up and C is 0.
    static constexpr int SEMITONE[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (s.size() != 3 || s[0] < 'A' || s[0] > 'G' || (s[1] != '-' && s[1] != '#') || s[2] < '0' ||
        s[2] > '7')
        return 0;
    if (s[1] == '#' && (s[0] == 'E' || s[0] == 'B')) return 0; // E# and B# are written F and C
    const int semitone = SEMITONE[s[0] - 'A'] + (s[1] == '#' ? 1 : 0);
    // A-4 is 4 * 12 + 9 + 1 = 58; the 1 keeps C-0 apart from 0, which means no note.
    return static_cast<uint8_t>((s[2] - '0') * 12 + semitone + 1);
}

// The words are views into text, which must outlive them.
std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\n' && text[j] != '\t') ++j;
        // Trailing blanks leave an empty word here, which is dropped.
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

std::string describe(std::string_view event, const char* what) {
    return "event '" + std::string(event) + "': " + what;
}

} // namespace

bool notation_track(std::string_view text, const TrackStyle& style, uint32_t rows,
                    std::vector<XmCell>& cells, std::string& error) {
    cells.assign(rows, XmCell{});
    uint32_t row = 0;
    bool sounding = false;
    for (std::string_view event : split_blanks(text)) {
        if (event == "|") continue;
        std::vector<std::string_view> parts;
        for (size_t start = 0;;) {
            const size_t dot = event.find('.', start);
            // For the last part dot is npos, and substr clamps the huge count to the end of the
            // event.
            parts.push_back(event.substr(start, dot - start));
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        std::string_view head = parts[0];
        uint32_t length = 1;
        if (const size_t colon = head.find(':'); colon != std::string_view::npos) {
            length = 0;
            for (char c : head.substr(colon + 1)) {
                // Tested before each digit is added, so length never passes 649 and cannot
                // overflow; counts too long for the pattern fail further down.
                if (c < '0' || c > '9' || length > 64) {
                    error = describe(event, "row count is not a small decimal number");
                    return false;
                }
                length = length * 10 + static_cast<uint32_t>(c - '0');
            }
            // Also catches a colon with no digits after it.
            if (length == 0) {
                error = describe(event, "row count is 0");
                return false;
            }
            head = head.substr(0, colon);
        }
        // For "-" this stays empty and sounding is left alone, so the event continues a hold or a
        // rest.
        XmCell first{};
        if (head == "=") {
            first.note = NOTE_KEY_OFF;
            sounding = false;
        } else if (head != "-") {
            first.note = parse_note(head);
            if (first.note == 0) {
                error = describe(event, "not a note, '=' or '-'");
                return false;
            }
            first.instrument = style.instrument;
            sounding = true;
        }
        bool has_volume = false, has_effect = false;
        uint8_t effect = 0, param = 0;
        for (size_t k = 1; k < parts.size(); ++k) {
            const std::string_view field = parts[k];
            uint8_t value = 0;
            if (field.size() != 3 || !parse_hex2(field.substr(1), value)) {
                error = describe(event, "a field is one letter and two hex digits");
                return false;
            }
            // Must come before the effect test, which would take 'V' as effect 31. v20 is stored
            // as 0x30, V20 as 0x20.
            if (field[0] == 'v' || field[0] == 'V') {
                if (field[0] == 'v' && value > 0x40) {
                    error = describe(event, "volume above 40");
                    return false;
                }
                first.volume_column =
                    field[0] == 'v' ? static_cast<uint8_t>(VOLUME_COLUMN_SET + value) : value;
                has_volume = true;
            } else if (effect_number(field[0]) >= 0) {
                // A second effect in the same event replaces the first.
                effect = static_cast<uint8_t>(effect_number(field[0]));
                param = value;
                has_effect = true;
            } else {
                error = describe(event, "unknown field");
                return false;
            }
        }
        // Key-offs and "-" have instrument 0, so they get no default volume.
        if (first.instrument != 0 && !has_volume)
            first.volume_column = static_cast<uint8_t>(VOLUME_COLUMN_SET + style.volume);
        if (row + length > rows) {
            error = describe(event, "runs past the end of the pattern");
            return false;
        }
        for (uint32_t r = 0; r < length; ++r) {
            XmCell& cell = cells[row + r];
            if (r == 0) cell = first;
            if (has_effect) {
                cell.effect = effect;
                cell.param = param;
            }
            // Later rows of a note, and every row of a "-" event while a note sounds. A key-off
            // has cleared sounding, so its rows stay empty.
            const bool sustained = sounding && (r > 0 || first.note == 0);
            if (sustained && cell.volume_column == 0) cell.volume_column = style.hold_volume_column;
        }
        row += length;
    }
    // Longer totals were refused inside the loop, so a mismatch here means too few rows.
    if (row != rows) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "the events cover %u rows, not %u", row, rows);
        error = buffer;
        return false;
    }
    return true;
}

bool notation_grid(std::string_view text, std::span<const GridHit> hits, uint32_t rows,
                   std::vector<XmCell>& cells, std::string& error) {
    cells.assign(rows, XmCell{});
    uint32_t row = 0;
    for (char c : text) {
        if (c == ' ' || c == '|' || c == '\n') continue;
        // Guards the write to cells below; blanks and bars after a full grid still pass.
        if (row == rows) {
            error = "grid has more than " + std::to_string(rows) + " rows";
            return false;
        }
        if (c != '.') {
            const GridHit* hit = nullptr;
            // The search does not stop at a match, so the last of several hits with the same
            // symbol wins.
            for (const GridHit& h : hits)
                if (h.symbol == c) hit = &h;
            if (hit == nullptr) {
                error = std::string("grid symbol '") + c + "' has no hit";
                return false;
            }
            cells[row] = hit->cell;
        }
        ++row;
    }
    if (row != rows) {
        error = "grid has " + std::to_string(row) + " rows, not " + std::to_string(rows);
        return false;
    }
    return true;
}

} // namespace vex
