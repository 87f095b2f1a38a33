// The waveOut device tells no loss here.
#include "tools/xmtool/sound_device.h"

namespace vex::xmtool {

bool sound_device_lost() {
    return false;
}

} // namespace vex::xmtool
