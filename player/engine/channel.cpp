#include "player/engine/channel.h"

namespace vex {

SongState g_song;

} // namespace vex
