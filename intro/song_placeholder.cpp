// TEMPORARY: a few bytes in place of the embedded song until the real module is made.
#include "intro/assets/assets.h"

namespace vex {

extern const uint8_t asset_song[] = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd'};
extern const uint32_t asset_song_bytes = sizeof asset_song;

} // namespace vex
