// SDL2 backend: the window, its renderer and texture, events, the timer and the sleep.
#include "kit/bitmap_internal.h"
#include "kit/present_pace.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <errno.h> // program_invocation_short_name
#include <string>

namespace vex {
namespace {

struct SdlWindow : KitWindowBase {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool shown = false;
    bool vsync = false; // the present waits for the display's refresh
    int min_scale = 1;
};

PresentPace pace;

// Largest whole s with w*s and h*s within 3/4 of the desktop, at least 1.
int desktop_scale(int w, int h) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
    const int s = std::min((mode.w * 3 / 4) / w, (mode.h * 3 / 4) / h);
    return std::max(s, 1);
}

[[noreturn]] void fail_renderer(SDL_Window* window) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", "Cannot create OpenGL context.\n",
                             window);
    std::exit(1);
}

// A Ctrl-C in the terminal (SIGINT) or a SIGTERM is a close request too; once the window is
// freed the process ends by that signal, as a console program does, so a shell sees 130 (143).
volatile std::sig_atomic_t caught_signal = 0;

void on_signal(int sig) {
    caught_signal = sig;
}

void catch_signals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // SDL's own would not tell which one came
    for (int sig : {SIGINT, SIGTERM})
        if (std::signal(sig, on_signal) == SIG_IGN)
            std::signal(sig, SIG_IGN); // started in the background
}

void pump_events(SdlWindow& win) {
    if (caught_signal) win.close_flag = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The close button, Alt+F4 and the window menu all arrive as a close request; keys are
        // deliberately not looked at.
        if (e.type == SDL_QUIT) win.close_flag = true;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)
            win.close_flag = true;
    }
}

// Without a display SDL falls back to a driver that draws nowhere: a window nobody can see or
// close, so the program would run for ever. That counts as no window, unless asked for by name.
bool invisible_fallback() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::getenv("SDL_VIDEODRIVER")) return false;
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// The one line a user sees; SDL's own messages stay out of it.
[[noreturn]] void fail_display(const char* why) {
    std::fprintf(stderr, "%s: needs a display and %s\n", program_invocation_short_name, why);
    std::exit(1);
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Names the one kind of display the environment offers, so that SDL does not try the other and
// print that one's complaints; SDL_VIDEODRIVER, when set, decides.
void choose_video_driver() {
    if (set("SDL_VIDEODRIVER")) return;
    const bool x11 = set("DISPLAY"), wayland = set("WAYLAND_DISPLAY");
    if (!x11 && !wayland) fail_display("has none (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (!x11 && socket[0] != '/' && !set("XDG_RUNTIME_DIR"))
        fail_display("has none (WAYLAND_DISPLAY is set, XDG_RUNTIME_DIR is not)");
    if (x11 != wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
}

} // namespace

Bitmap* kit_window(int w, int h, const char* title, int flags) {
    catch_signals();
    if (w <= 0 || h <= 0) std::exit(1);
    choose_video_driver();
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        fail_display((std::string("cannot open one (") + SDL_GetError() + ")").c_str());
    if (invisible_fallback()) fail_display("found none to open a window on");
    int scale = desktop_scale(w, h);
    const int min_scale = (flags & KIT_SCALE_3X) ? 3 : 1;
    scale = std::max(scale, min_scale);

    auto* win = new SdlWindow;
    win->min_scale = min_scale;
    win->window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale,
                                   h * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!win->window) std::exit(1);
    SDL_SetWindowMinimumSize(win->window, w * min_scale, h * min_scale);

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    win->renderer = SDL_CreateRenderer(win->window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!win->renderer) win->renderer = SDL_CreateRenderer(win->window, -1, 0);
    if (!win->renderer) fail_renderer(win->window);
    SDL_RendererInfo info;
    win->vsync = SDL_GetRendererInfo(win->renderer, &info) == 0 &&
                 (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    win->texture =
        SDL_CreateTexture(win->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!win->texture) fail_renderer(win->window);

    Bitmap* bmp = kit_bitmap(w, h);
    bmp->window = kit_window_handle(win);
    return bmp;
}

void kit_present(Bitmap* bmp) {
    auto* win = kit_window_of<SdlWindow>(bmp);
    SDL_UpdateTexture(win->texture, nullptr, bmp->pix, bmp->w * int(sizeof(KitColour)));

    // The largest whole scale the window holds, never below the minimum, image centred.
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(win->renderer, &out_w, &out_h);
    const int scale = std::max(win->min_scale, std::min(out_w / bmp->w, out_h / bmp->h));
    const SDL_Rect dst = {(out_w - bmp->w * scale) / 2, (out_h - bmp->h * scale) / 2,
                          bmp->w * scale, bmp->h * scale};
    SDL_SetRenderDrawColor(win->renderer, 0, 0, 0, 255);
    SDL_RenderClear(win->renderer);
    SDL_RenderCopy(win->renderer, win->texture, nullptr, &dst);
    const Uint64 before = SDL_GetPerformanceCounter();
    SDL_RenderPresent(win->renderer);
    if (win->vsync)
        pace.presented(1000.0 * double(SDL_GetPerformanceCounter() - before) /
                       double(SDL_GetPerformanceFrequency()));
    if (!win->shown) {
        SDL_ShowWindow(win->window);
        win->shown = true;
    }
    pump_events(*win);
}

void kit_free(Bitmap* bmp) {
    if (!bmp) return;
    if (auto* win = kit_window_of<SdlWindow>(bmp)) {
        SDL_DestroyTexture(win->texture);
        SDL_DestroyRenderer(win->renderer);
        SDL_DestroyWindow(win->window);
        delete win;
        // The video subsystem only: the player may have the audio open.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        kit_bitmap_delete(bmp);
        // A Ctrl-C or SIGTERM closed the window: end by the same signal, as a console program
        // would have.
        if (const int sig = caught_signal) {
            std::signal(sig, SIG_DFL);
            std::raise(sig);
        }
        return;
    }
    kit_bitmap_delete(bmp);
}

float kit_time() {
    static bool started = false;
    static Uint64 last = 0;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (!started) {
        started = true;
        last = now;
        return 0.0f;
    }
    const double seconds = double(now - last) / double(SDL_GetPerformanceFrequency());
    last = now;
    return float(seconds);
}

void kit_sleep_ms(int ms) {
    if (ms <= 0) return;
    const double left = pace.sleep_left(ms);
    if (left > 0) SDL_Delay(Uint32(std::ceil(left))); // whole ms, never fewer than left
}

} // namespace vex
