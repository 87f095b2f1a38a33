// Browser backend: the framebuffer on a <canvas>, the timer from performance.now(), presents
// paced by animation frames.
//
// The intro's loop stays as written and blocks in kit_present and kit_sleep_ms; asyncify lets
// those calls hand the browser its event loop and return when the next animation frame (or the
// sleep's timeout) comes. The time a present waits for its animation frame counts toward the next
// pacing sleep (kit/present_pace.h), so the scene keeps its pace on a 60 Hz display and does not
// speed up on a faster one. The page has no close button: closing the tab ends the program, so
// the close flag (kit_closed) never rises.
//
// The canvas fits any viewport and pixel ratio: the largest whole scale of the framebuffer in
// device pixels that fits, or, where not even 1 fits, the largest scale that does; centred on
// whole device pixels. A click or the f key toggles fullscreen.
//
// A page may script the timer as the frame capture does: Module.vexTimerDt (seconds) makes every
// reading after the first return that value and turns the sleeps into no-ops. A global function
// vexOnPresent(canvas, frame), when there is one, sees each frame just drawn (tests take their
// pixels there).
#include "kit/bitmap_internal.h"
#include "kit/present_pace.h"

#include <emscripten.h>

#include <algorithm>

namespace vex {
namespace {

struct WebWindow : KitWindowBase {
    int frames = 0;
};

PresentPace pace;

// The bodies below are JavaScript.
// clang-format off
// Makes the w x h canvas that #canvas names, with nearest-neighbour scaling, and the fullscreen
// toggle; returns the scripted timer step, or a negative number for the real clock.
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
    const toggle = () => {
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        else if (document.fullscreenEnabled)
            document.documentElement.requestFullscreen().catch(() => {});
    };
    addEventListener('click', toggle);
    addEventListener('keydown', (event) => {
        if (event.key === 'f' || event.key === 'F') toggle();
    });
    return typeof Module.vexTimerDt === 'number' ? Module.vexTimerDt : -1;
});

// Draws the w x h RGBA pixels at `pix`, fits the canvas to the viewport, then waits for the next
// animation frame; returns how long that wait took, in ms.
EM_ASYNC_JS(double, web_window_present, (const void* pix, int w, int h, int frame), {
    const canvas = Module.canvas;
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, pix, w * h * 4);
    Module.vexContext.putImageData(new ImageData(pixels, w, h), 0, 0);
    const ratio = window.devicePixelRatio || 1;
    const deviceW = Math.round(window.innerWidth * ratio);
    const deviceH = Math.round(window.innerHeight * ratio);
    const fit = Math.min(deviceW / w, deviceH / h);
    const scale = fit >= 1 ? Math.floor(fit) : fit;
    const shownW = Math.round(w * scale), shownH = Math.round(h * scale);
    const style = canvas.style;
    style.width = shownW / ratio + 'px';
    style.height = shownH / ratio + 'px';
    style.left = Math.floor((deviceW - shownW) / 2) / ratio + 'px';
    style.top = Math.floor((deviceH - shownH) / 2) / ratio + 'px';
    style.visibility = 'visible';
    if (typeof vexOnPresent === 'function') vexOnPresent(canvas, frame);
    const before = performance.now();
    await new Promise(resolve => requestAnimationFrame(resolve));
    return performance.now() - before;
});

EM_ASYNC_JS(void, web_sleep_ms, (double ms), {
    await new Promise(resolve => setTimeout(resolve, Math.ceil(ms))); // whole ms, not fewer
});
// clang-format on

double timer_step = -1; // scripted seconds per reading, or negative for the real clock

} // namespace

Bitmap* kit_window(int w, int h, const char* title, int flags) {
    if (w <= 0 || h <= 0) emscripten_force_exit(1);
    (void)flags; // KIT_SCALE_3X's minimum would crop a small viewport: the canvas fits it
    auto* win = new WebWindow;
    timer_step = web_window_open(w, h, title);
    Bitmap* bmp = kit_bitmap(w, h);
    bmp->window = kit_window_handle(win);
    return bmp;
}

void kit_present(Bitmap* bmp) {
    auto* win = kit_window_of<WebWindow>(bmp);
    pace.presented(web_window_present(bmp->pix, bmp->w, bmp->h, win->frames++));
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
    if (ms <= 0 || timer_step >= 0) return;
    const double left = pace.sleep_left(ms);
    if (left > 0) web_sleep_ms(left);
}

} // namespace vex
