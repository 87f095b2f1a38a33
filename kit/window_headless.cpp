// Headless backend: an off-screen framebuffer with a scripted clock, for tests and tools.
#include "kit/bitmap_internal.h"
#include "kit/headless.h"

namespace vex {
namespace {

struct Headless : KitWindowBase {
    KitTimerScript timer;
    KitPresentHook on_present;
    std::vector<int> sleeps;
    // Rewound by kit_headless_reset alone; opening a window does not restart the timer script.
    int readings = 0;
    int frames = 0;
    int close_after = 0;
    Bitmap* window = nullptr;
};

// One instance, built on first use, so settings made before kit_window still hold after it.
Headless& state() {
    static Headless h;
    return h;
}

float default_timer(int reading) {
    return reading == 0 ? 0.0f : 1.0f / 60.0f;
}

} // namespace

void kit_headless_reset() {
    Headless& h = state();
    h.timer = default_timer;
    h.on_present = nullptr;
    h.sleeps.clear();
    h.readings = 0;
    h.frames = 0;
    h.close_after = 0;
    h.close_flag = false;
}

void kit_headless_set_timer(KitTimerScript script) {
    state().timer = std::move(script);
}
void kit_headless_on_present(KitPresentHook hook) {
    state().on_present = std::move(hook);
}
void kit_headless_close_after(int frame) {
    state().close_after = frame;
}
void kit_headless_close() {
    state().close_flag = true;
}
// Refers to the live list: later sleeps appear in it and a reset empties it.
const std::vector<int>& kit_headless_sleeps() {
    return state().sleeps;
}
int kit_headless_frames() {
    return state().frames;
}

Bitmap* kit_window(int w, int h, const char*, int) {
    Bitmap* bmp = kit_bitmap(w, h);
    bmp->window = kit_window_handle(&state());
    state().window = bmp;
    state().frames = 0;
    return bmp;
}

void kit_present(Bitmap* window) {
    Headless& h = state();
    // The hook gets 0 for the first present, while kit_headless_frames() already returns 1.
    const int frame = h.frames++;
    if (h.on_present) h.on_present(*window, frame);
    // Tested after the hook, so a hook that sets close_after to its own frame still closes on it.
    if (frame == h.close_after) h.close_flag = true;
}

void kit_free(Bitmap* bmp) {
    // The state is static and outlives the window, so only the pointer is dropped.
    if (bmp && bmp == state().window) state().window = nullptr;
    kit_bitmap_delete(bmp);
}

float kit_time() {
    Headless& h = state();
    // Without a prior reset the script is empty, and calling an empty std::function throws.
    if (!h.timer) h.timer = default_timer;
    return h.timer(h.readings++);
}

void kit_sleep_ms(int ms) {
    state().sleeps.push_back(ms);
}

} // namespace vex
