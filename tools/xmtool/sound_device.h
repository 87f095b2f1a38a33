// Whether the sound device the player opened for `xmtool play` has gone: its sound server ended,
// or the device was unplugged. The player's own interface cannot tell: the SDL device it plays on
// goes on taking sound at the same pace, into nothing (sound_device_sdl.cpp); elsewhere nothing
// is known (sound_device_none.cpp).
#pragma once

namespace vex::xmtool {

// True once the device has gone; call while a song plays.
bool sound_device_lost();

} // namespace vex::xmtool
