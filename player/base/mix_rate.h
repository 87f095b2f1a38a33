// The rate the ten operations play at and every default render mixes at: 48000 stereo frames a
// second, the public MUSIC_FRAMES_PER_SECOND. A player handle mixes at any rate it is given.
#pragma once

#include <vexomarin/music_sync.h>

#include <cstdint>

namespace vex {

constexpr uint32_t MIX_RATE = MUSIC_FRAMES_PER_SECOND;

} // namespace vex
