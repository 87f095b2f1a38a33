// Controls of the test device, the audio-device backend that tests link instead of a sound card.
// The play position moves only when a test says so (by hand), or with the clock at the real
// rate of 192000 bytes/s. The bytes the position passes over can be captured: they are exactly
// what a sound card would have played.
#pragma once

#include "player/device/device.h"

#include <cstdint>
#include <vector>

namespace vex {

void devtest_reset();                       // available, manual pace, nothing captured
void devtest_set_available(bool available); // false: dev_open fails, as with no sound card
void devtest_set_realtime(bool realtime);   // position follows the clock from now on
// Manual pace: the device plays on by this many bytes, appending them to the capture if set.
void devtest_advance(uint32_t bytes);
void devtest_capture(std::vector<uint8_t>* sink); // null stops capturing
// From now on dev_clock gives this reading (null: the position, now, as by default).
void devtest_set_clock(const DevClock* reading);
void devtest_set_lost(bool lost); // dev_lost says so, as when a sound server ends
bool devtest_open();              // a device is open
bool devtest_playing();           // the ring was submitted and the device not closed since
uint32_t devtest_opens();         // devices opened since the last reset

} // namespace vex
