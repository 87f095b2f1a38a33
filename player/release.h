// music_stop's body: ends the output thread (joining one that ended by itself too), then
// releases device, heap and statistics. Application thread only.
#pragma once

namespace vex {

void player_release();

} // namespace vex
