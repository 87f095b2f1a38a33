// Browser backend: the framebuffer on a <canvas>, the timer from performance.now(), presents
// paced by animation frames.
//
// The intro's loop stays as written and blocks in kit_present and kit_sleep_ms; asyncify lets
// those calls hand the browser its event loop and return when the next animation frame (or the
// sleep's timeout) comes. The page has no close button: closing the tab ends the program, so
// the close flag (kit_closed) never rises.
//
// A page may script the timer as the frame capture does: Module.vexTimerDt (seconds) makes every
// reading after the first return that value and turns the sleeps into no-ops. A global function
// vexOnPresent(canvas, frame), when there is one, sees each frame just drawn (tests take their
// pixels there).
#include "kit/bitmap_internal.h"

#include <emscripten.h>

#include <algorithm>

namespace vex {
namespace {

struct WebWindow : KitWindowBase {
    int min_scale = 1;
    int frames = 0;
};

// The bodies below are JavaScript.
// clang-format off
// Makes the 320 x 240 canvas (or the size asked) that #canvas names, with nearest-neighbour
// scaling; returns the scripted timer step, or a negative number for the real clock.
EM_JS(double, web_window_open, (int w, int h, const char* title), {
    const canvas = Module.canvas || document.getElementById('canvas');
    Module.canvas = canvas;
    canvas.width = w;
    canvas.height = h;
    canvas.style.imageRendering = 'pixelated';
    canvas.style.position = 'absolute';
    canvas.style.visibility = 'hidden'; // shown by the first present
    Module.vexContext = canvas.getContext('2d', {alpha: false});
    document.title = UTF8ToString(title);
    return typeof Module.vexTimerDt === 'number' ? Module.vexTimerDt : -1;
});

// Draws the w x h RGBA pixels at `pix` and places the canvas at the largest whole scale of the
// viewport in device pixels (never below min_scale), centred; then waits for the next animation
// frame, so the loop runs at the display's pace.
EM_ASYNC_JS(void, web_window_present, (const void* pix, int w, int h, int min_scale, int frame), {
    const canvas = Module.canvas;
    const bytes = HEAPU8.slice(pix, pix + w * h * 4); // ImageData cannot take shared memory
    Module.vexContext.putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer), w, h), 0, 0);
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(min_scale, Math.floor(Math.min(window.innerWidth * ratio / w,
                                                          window.innerHeight * ratio / h)));
    const cssW = w * scale / ratio, cssH = h * scale / ratio;
    const style = canvas.style;
    style.width = cssW + 'px';
    style.height = cssH + 'px';
    style.left = Math.max(0, (window.innerWidth - cssW) / 2) + 'px';
    style.top = Math.max(0, (window.innerHeight - cssH) / 2) + 'px';
    style.visibility = 'visible';
    if (typeof vexOnPresent === 'function') vexOnPresent(canvas, frame);
    await new Promise(resolve => requestAnimationFrame(resolve));
});

EM_ASYNC_JS(void, web_sleep_ms, (int ms), {
    await new Promise(resolve => setTimeout(resolve, ms));
});
// clang-format on

double timer_step = -1; // scripted seconds per reading, or negative for the real clock

} // namespace

Bitmap* kit_window(int w, int h, const char* title, int flags) {
    if (w <= 0 || h <= 0) emscripten_force_exit(1);
    auto* win = new WebWindow;
    win->min_scale = (flags & KIT_SCALE_3X) ? 3 : 1;
    timer_step = web_window_open(w, h, title);
    Bitmap* bmp = kit_bitmap(w, h);
    bmp->window = kit_window_handle(win);
    return bmp;
}

void kit_present(Bitmap* bmp) {
    auto* win = kit_window_of<WebWindow>(bmp);
    web_window_present(bmp->pix, bmp->w, bmp->h, win->min_scale, win->frames++);
}

void kit_free(Bitmap* bmp) {
    if (!bmp) return;
    delete kit_window_of<WebWindow>(bmp);
    kit_bitmap_delete(bmp);
}

float kit_time() {
    static bool started = false;
    static double last = 0;
    if (timer_step >= 0) {
        const bool first = !started;
        started = true;
        return first ? 0.0f : float(timer_step);
    }
    const double now = emscripten_get_now(); // milliseconds, sub-millisecond resolution
    if (!started) {
        started = true;
        last = now;
        return 0.0f;
    }
    const double seconds = (now - last) / 1000.0;
    last = now;
    return float(seconds);
}

void kit_sleep_ms(int ms) {
    if (ms > 0 && timer_step < 0) web_sleep_ms(ms);
}

} // namespace vex
