/* The intro: program entry, frame loop with its scene clock and pacing, and the scene.
 *
 * Everything runs on the main thread. The state is one set of program-lifetime globals,
 * intro_state. The kit backend and the random seed are chosen at link time: the program links
 * the window kit and intro_seed_time.cpp; tests and the frame capture link the headless kit and
 * their own intro_seed.
 */
#ifndef VEXOMARIN_INTRO_H
#define VEXOMARIN_INTRO_H

#include "kit/kit.h"

#include <cstdint>

namespace vex {

constexpr int SPARKLE_COUNT = 100;

struct IntroState {
    Bitmap* screen = nullptr;      // the window's 320 x 240 framebuffer
    Bitmap* ship_sprite = nullptr; // 16 x 16, decoded at set-up
    float clock = 0;               // scene clock: grows just under 0.125 per frame
    float last_time = 0;           // latest timer reading, seconds since the one before
    int32_t last_whole_seconds = 0;
    int32_t frame_budget_ms = 16;
    int32_t scroll_x = 320; // the scroll text's left edge
    double scroll_phase = 0;
    double ship_angle = 0; // radians
    int32_t ship_x = 0, ship_y = 0;
    int32_t sparkle_x[SPARKLE_COUNT] = {};
    int32_t sparkle_y[SPARKLE_COUNT] = {};
};

extern IntroState intro_state;

// Opens the window, runs the intro until the window is closed; returns 0.
int intro_main();
// Set-up, the frame loop until a close request, clean-up. Needs intro_state.screen.
void intro_run();
// Draws and paces one frame into a framebuffer already cleared to opaque black.
void intro_frame();
// Prints text at (x, y) when start <= clock <= end.
void intro_caption(float start, float end, int x, int y, KitColour colour, const char* text);
// Draws, then moves, every sparkle when start <= clock <= end.
void intro_sparkles(float start, float end);

// The seed for the C library's random generator at set-up; the program's is the calendar time.
unsigned intro_seed();
// The ship's bitmap: decoded from its PNG (ship_from_png.cpp, in vex_intro) or made from its
// pixels (ship_from_pixels.cpp, the program's); the same pixels either way.
Bitmap* intro_ship_sprite();

} // namespace vex

#endif
