// Track notation: one channel's rows of a pattern written as short text, turned into XM cells.
//
// Track text is a list of events separated by blanks; "|" may stand between events as a bar line
// and means nothing. An event is
//
//   HEAD[:ROWS][.FIELD]...
//
//   HEAD   C-5, C#5 ... B-7   a note (octave 0..7), played with the track's instrument
//          =                  key-off (with envelopes off it silences the channel at once)
//          -                  no note: rows of rest after a key-off, or of hold after a note
//   ROWS   how many rows the event covers, decimal, default 1
//   FIELD  vHH   volume column: set volume HH (hex, 00..40), on the event's first row
//          VHH   volume column: raw byte HH (slides 6x/7x/8x/9x, vibrato Bx, ...), first row
//          EHH   effect E (0-9, A-Z) with parameter HH (hex), on every row the event covers, so
//                slides, vibrato and arpeggios go on for the whole event
//
// Examples: "A-4:4.v20.037" (an A minor arpeggio for four rows at volume 0x20), "E-6:6.446"
// (a note with vibrato for six rows), "= -:3" (a key-off, then three rows of rest).
//
// A track also sets the instrument of its notes, the volume of notes that set none, and a hold
// byte: the volume column of every row that sustains a note (a row after a note and before the
// next note or key-off that has no volume field of its own), e.g. 0x81 for a slow fine decay.
//
// Drum grids are the other notation: one character per row (blanks and "|" ignored), each
// character mapped to a cell; "." is an empty row.
#pragma once

#include "xmbuild/xm_builder.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

struct TrackStyle {
    uint8_t instrument = 1;
    uint8_t volume = 0x40;          // set on notes without a v field
    uint8_t hold_volume_column = 0; // 0: sustained rows stay empty
};

struct GridHit {
    char symbol;
    XmCell cell;
};

// Parses `text` into exactly `rows` cells. On a malformed event or a wrong row total it returns
// false and says what and where in `error`.
bool notation_track(std::string_view text, const TrackStyle& style, uint32_t rows,
                    std::vector<XmCell>& cells, std::string& error);

bool notation_grid(std::string_view text, std::span<const GridHit> hits, uint32_t rows,
                   std::vector<XmCell>& cells, std::string& error);

} // namespace vex
