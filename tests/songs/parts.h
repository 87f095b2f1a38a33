// The song files' parts of the catalogue (songs.cpp puts them in its order).
#pragma once

#include "tests/songs/songs.h"
#include "xmbuild/xm_builder.h"

#include <vector>

namespace vex::songs {

void add_mixer_songs(std::vector<Song>& out);
void add_pitch_songs(std::vector<Song>& out);
void add_volume_songs(std::vector<Song>& out);
void add_envelope_songs(std::vector<Song>& out);
void add_sample_songs(std::vector<Song>& out);
void add_flow_songs(std::vector<Song>& out);
void add_refused_songs(std::vector<Song>& out);

// Ogg Vorbis of tests/data/tone.ogg (0.25 s of 440 Hz at 22050 Hz, half scale), embedded.
std::vector<uint8_t> tone_ogg();
constexpr uint32_t TONE_FRAMES = 5512;
// An OXM sample: the stream behind the 4-byte size of its decoded frames, as 8-bit data.
XmSample oxm_sample(const std::vector<uint8_t>& stream, uint32_t frames);

} // namespace vex::songs
