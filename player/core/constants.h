// The block the engine renders at a time and the conversion's constants, shared by the player
// handles and the sound device's ring.
#pragma once

#include <cstdint>

namespace vex {

constexpr uint32_t OUT_BLOCK_FRAMES = 1024; // stereo frames, 4096 bytes
constexpr uint32_t OUT_BLOCK_BYTES = OUT_BLOCK_FRAMES * 4;
constexpr uint32_t OUT_MIX_DIVISOR = 16320; // 64 x 255
constexpr uint32_t MASTER_VOLUME_UNITY = 32768;
constexpr uint32_t PLAYER_RATE_MIN = 8000;
constexpr uint32_t PLAYER_RATE_MAX = 192000;

} // namespace vex
