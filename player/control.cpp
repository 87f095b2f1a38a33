#include "player/control.h"

namespace vex {

PlayerControl g_player;

} // namespace vex
