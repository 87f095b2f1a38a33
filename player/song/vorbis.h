// Ogg Vorbis sample data, as OXM files store their samples (vorbis.cpp, over stb_vorbis).
// Internal to the loader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vex {

struct VorbisResult {
    uint32_t channels; // 1 or 2
    uint32_t frames;   // decoded into each channel's block
    const char* why;   // what was wrong with a stream that does not decode; "" when none
};

// Decodes the stream into out, which holds capacity samples: one channel after the other,
// capacity / channels frames each, as a stereo XM sample lays them out; what the stream holds
// beyond that is not decoded. False, with result.why set, for a stream that does not open,
// breaks off with an error, or has no channel or more than two. Holds nothing when it returns.
bool vorbis_decode(const uint8_t* data, size_t bytes, int16_t* out, uint32_t capacity,
                   VorbisResult& result);

} // namespace vex
