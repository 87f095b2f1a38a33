// A mend of how a present that waits for the display and the frame loop's pacing sleep combine.
//
// The intro's frame sleeps its budget (16 ms) and then presents. A present that waits for the
// display's next refresh (vsync) put its wait on top of the sleep: the sleep ran past the refresh
// just missed, the present waited for the one after, and on a 60 Hz display a frame took two
// refreshes (30 to 38 frames a second instead of about 58). The pacing rule stays as it is; the
// backend that waits in its present counts that wait as slept already, so the next sleep is only
// what is left of its budget. Sleep and wait together are the budget again, whatever the display's
// rate, and the scene neither slows down at 60 Hz nor runs faster at 120 or 144 Hz.
#ifndef VEXOMARIN_KIT_PRESENT_PACE_H
#define VEXOMARIN_KIT_PRESENT_PACE_H

namespace vex {

struct PresentPace {
    double waited_ms = 0; // what presents have waited since the last sleep

    void presented(double ms) { waited_ms += ms; }
    // How long a sleep of ms still has to sleep; the presents' wait is used up by it.
    double sleep_left(int ms) {
        const double left = double(ms) - waited_ms;
        waited_ms = 0;
        return left > 0 ? left : 0;
    }
};

} // namespace vex

#endif
