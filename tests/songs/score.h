// What the song files are written with: patterns as the rows a tracker shows, and waveforms.
//
// A row is its cells left to right, separated by '|'; channels left out are empty, and "" is an
// empty row. A cell is four fields as trackers print them:
//
//   C#4 01 50 A0F     note, instrument, volume column, effect and parameter
//
//   note           C-0 .. B-7 (C-4 is 49), "===" a key-off (97), "---" none
//   instrument     two hex digits, ".." none
//   volume column  the byte as stored, two hex digits (10..50 set volume 0..40, 6x slide down,
//                  7x up, 8x fine down, 9x fine up, Ax vibrato speed, Bx vibrato depth, Cx set
//                  panning, Dx slide left, Ex slide right, Fx tone portamento), ".." none
//   effect         its letter (0-9, then A-Z for 10-35) and the parameter in hex, "..." none
//
// A malformed cell throws std::invalid_argument naming it.
#pragma once

#include "xmbuild/xm_builder.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vex::songs {

// A pattern of as many rows as given, added to b.
XmPattern& score(XmBuilder& b, std::initializer_list<std::string_view> rows);
XmCell cell(std::string_view text);

// The instrument header's envelope flags.
constexpr uint8_t ENV_ON = 1, ENV_SUSTAIN = 2, ENV_LOOP = 4;

// Tonal waves of `cycles` cycles of 32 frames, so that a note sounds at its written pitch
// (C-4 at 8363 / 32 = 261 Hz), at peak `amplitude`.
enum class Wave { sine, triangle, saw, square };
std::vector<int8_t> wave8(Wave shape, uint32_t cycles, int amplitude = 100);
std::vector<int16_t> wave16(Wave shape, uint32_t cycles, int amplitude = 24000);
// A fixed pseudo-random sequence, the same in every build.
std::vector<int8_t> hiss(uint32_t frames, uint32_t seed, int amplitude = 100);

} // namespace vex::songs
