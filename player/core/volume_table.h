// Master volume levels: 0 is silent after conversion, 1..25 are 2 dB steps from -48 dB to unity,
// level n = round(32768 * 10^((n - 25) / 10)).
#pragma once

#include <cstdint>

namespace vex {

constexpr uint32_t MASTER_VOLUME_LEVELS = 26;
constexpr uint32_t MASTER_VOLUME_TABLE[MASTER_VOLUME_LEVELS] = {
    1,    130,  164,  207,  260,  328,  413,  519,   654,   823,   1036,  1305,  1642,
    2068, 2603, 3277, 4125, 5193, 6538, 8231, 10362, 13045, 16423, 20675, 26029, 32768};

constexpr uint32_t master_volume_for_level(uint32_t level) {
    return MASTER_VOLUME_TABLE[level < MASTER_VOLUME_LEVELS ? level : MASTER_VOLUME_LEVELS - 1];
}

} // namespace vex
