/* Test controls of the headless kit backend (vex_kit_headless). The window is an off-screen
 * framebuffer; the timer returns scripted readings; kit_sleep_ms records the milliseconds asked
 * and returns at once; every present is shown to a hook; the close flag is raised when a chosen
 * frame has been presented. Frames are counted from 0 by kit_present since kit_window.
 */
#ifndef VEXOMARIN_KIT_HEADLESS_H
#define VEXOMARIN_KIT_HEADLESS_H

#include "kit/kit.h"

#include <functional>
#include <vector>

namespace vex {

// The value of timer reading number n (0-based). Default: 0 for the first, 1/60 after it.
using KitTimerScript = std::function<float(int reading)>;
// Sees the framebuffer just presented, with the frame's number.
using KitPresentHook = std::function<void(const Bitmap& screen, int frame)>;

// Back to the defaults: readings restart at 0, no hook, no sleeps recorded, close after frame 0.
void kit_headless_reset();
void kit_headless_set_timer(KitTimerScript script);
void kit_headless_on_present(KitPresentHook hook);
// The close flag goes up when this frame has been presented; -1: only by kit_headless_close().
void kit_headless_close_after(int frame);
// Raises the close flag now, as a close request would.
void kit_headless_close();
// The sleeps asked for since the reset, in milliseconds, in order.
const std::vector<int>& kit_headless_sleeps();
// Frames presented since the window was opened.
int kit_headless_frames();

} // namespace vex

#endif
