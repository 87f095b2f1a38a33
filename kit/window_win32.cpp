// Win32 backend: a window with a legacy OpenGL (1.1) context, the framebuffer uploaded into a
// texture and drawn as one nearest-neighbour quad at a whole-number scale; the timer and the
// sleep; and the placement memory (the window's last placement under HKCU "Software\TIGR",
// in a binary value named after the title, read at open and written at free).
#include "kit/bitmap_internal.h"
#include "kit/present_pace.h"

#include <windows.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vex {
namespace {

constexpr const char* WINDOW_CLASS = "vex_kit_window";
constexpr const char* PLACEMENT_KEY = "Software\\TIGR";
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;

struct Win32Window : KitWindowBase {
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    HGLRC gl = nullptr;
    GLuint texture = 0;
    int texture_w = 0, texture_h = 0; // powers of two: OpenGL 1.1 knows no other sizes
    int min_scale = 1;
    int w = 0, h = 0;
    bool shown = false;
    bool maximize_on_show = false;
    bool vsync = false; // the swap waits for the display's refresh
    std::string title;
};

PresentPace pace;

int power_of_two_above(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The outer window size for a client area of cw x ch.
SIZE outer_size(int cw, int ch) {
    RECT r = {0, 0, cw, ch};
    AdjustWindowRectEx(&r, WINDOW_STYLE, FALSE, 0);
    return {r.right - r.left, r.bottom - r.top};
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* win = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_CLOSE:
        // The close button, Alt+F4 and the system menu all end here. The window stays until the
        // program frees it; keys never get this far.
        if (win) win->close_flag = true;
        return 0;
    case WM_GETMINMAXINFO:
        if (win) {
            const SIZE s = outer_size(win->w * win->min_scale, win->h * win->min_scale);
            reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = {s.cx, s.cy};
        }
        return 0;
    case WM_ERASEBKGND: return 1; // the present clears; erasing too would flicker
    default: return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// Largest whole s with w*s and h*s within 3/4 of the desktop's work area, at least 1.
int desktop_scale(int w, int h) {
    RECT work;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) return 1;
    const int s =
        std::min(((work.right - work.left) * 3 / 4) / w, ((work.bottom - work.top) * 3 / 4) / h);
    return std::max(s, 1);
}

void load_placement(Win32Window& win) {
    WINDOWPLACEMENT wp{};
    DWORD size = sizeof wp, type = 0;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, PLACEMENT_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    const bool ok = RegQueryValueExA(key, win.title.c_str(), nullptr, &type,
                                     reinterpret_cast<BYTE*>(&wp), &size) == ERROR_SUCCESS &&
                    type == REG_BINARY && size == sizeof wp && wp.length == sizeof wp;
    RegCloseKey(key);
    if (!ok) return;
    // Only the position and size are taken now; the window stays hidden until the first present,
    // and a window that was minimized comes back restored.
    win.maximize_on_show = wp.showCmd == SW_SHOWMAXIMIZED ||
                           (wp.showCmd == SW_SHOWMINIMIZED && (wp.flags & WPF_RESTORETOMAXIMIZED));
    wp.showCmd = SW_HIDE;
    wp.flags = 0;
    SetWindowPlacement(win.hwnd, &wp);
}

void save_placement(const Win32Window& win) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!win.shown || !GetWindowPlacement(win.hwnd, &wp)) return;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, PLACEMENT_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, win.title.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&wp),
                   sizeof wp);
    RegCloseKey(key);
}

[[noreturn]] void fail_context(HWND hwnd) {
    MessageBoxA(hwnd, "Cannot create OpenGL context.\n", "Error", MB_OK | MB_ICONERROR);
    std::exit(1);
}

void set_up_gl(Win32Window& win) {
    win.dc = GetDC(win.hwnd);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = win.dc ? ChoosePixelFormat(win.dc, &pfd) : 0;
    if (format == 0 || !SetPixelFormat(win.dc, format, &pfd)) fail_context(win.hwnd);
    win.gl = wglCreateContext(win.dc);
    if (!win.gl || !wglMakeCurrent(win.dc, win.gl)) fail_context(win.hwnd);

    // Vertical sync where the driver offers it.
    using SwapIntervalProc = BOOL(WINAPI*)(int);
    if (auto proc = wglGetProcAddress("wglSwapIntervalEXT"))
        win.vsync = reinterpret_cast<SwapIntervalProc>(reinterpret_cast<void*>(proc))(1) != FALSE;

    win.texture_w = power_of_two_above(win.w);
    win.texture_h = power_of_two_above(win.h);
    glGenTextures(1, &win.texture);
    glBindTexture(GL_TEXTURE_2D, win.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, win.texture_w, win.texture_h, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

void pump_messages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

Bitmap* kit_window(int w, int h, const char* title, int flags) {
    if (w <= 0 || h <= 0) std::exit(1);
    // Whole pixels on scaled desktops: a window the system stretches would be blurred.
    SetProcessDPIAware();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.lpszClassName = WINDOW_CLASS;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) std::exit(1);

    auto* win = new Win32Window;
    win->w = w;
    win->h = h;
    win->title = title ? title : "";
    win->min_scale = (flags & KIT_SCALE_3X) ? 3 : 1;
    const int scale = std::max(desktop_scale(w, h), win->min_scale);

    const SIZE outer = outer_size(w * scale, h * scale);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + std::max(0L, (work.right - work.left - outer.cx) / 2);
    const int y = work.top + std::max(0L, (work.bottom - work.top - outer.cy) / 2);
    win->hwnd = CreateWindowExA(0, WINDOW_CLASS, win->title.c_str(), WINDOW_STYLE, x, y, outer.cx,
                                outer.cy, nullptr, nullptr, instance, nullptr);
    if (!win->hwnd) std::exit(1);
    SetWindowLongPtrA(win->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(win));
    load_placement(*win);
    set_up_gl(*win);

    Bitmap* bmp = kit_bitmap(w, h);
    bmp->window = kit_window_handle(win);
    return bmp;
}

void kit_present(Bitmap* bmp) {
    auto* win = kit_window_of<Win32Window>(bmp);
    if (!win->shown) {
        ShowWindow(win->hwnd, win->maximize_on_show ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        win->shown = true;
    }
    RECT client;
    GetClientRect(win->hwnd, &client);
    const int out_w = client.right, out_h = client.bottom;

    // The largest whole scale the window holds, never below the minimum, image centred.
    const int scale = std::max(win->min_scale, std::min(out_w / bmp->w, out_h / bmp->h));
    const int x0 = (out_w - bmp->w * scale) / 2, y0 = (out_h - bmp->h * scale) / 2;
    const int x1 = x0 + bmp->w * scale, y1 = y0 + bmp->h * scale;
    const float u = float(bmp->w) / float(win->texture_w);
    const float v = float(bmp->h) / float(win->texture_h);

    glViewport(0, 0, out_w, out_h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, out_w, out_h, 0, -1, 1); // y down, like the framebuffer
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, win->texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bmp->w, bmp->h, GL_RGBA, GL_UNSIGNED_BYTE, bmp->pix);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(x0, y0);
    glTexCoord2f(u, 0);
    glVertex2i(x1, y0);
    glTexCoord2f(u, v);
    glVertex2i(x1, y1);
    glTexCoord2f(0, v);
    glVertex2i(x0, y1);
    glEnd();
    if (win->vsync) {
        // Drivers may return from the swap at once and wait in the next frame's first call:
        // glFinish keeps the wait inside the present, where it is counted.
        // Whole milliseconds are enough for a wait of up to a refresh (the sleep's own grain).
        const DWORD before = timeGetTime();
        SwapBuffers(win->dc);
        glFinish();
        pace.presented(double(int(timeGetTime() - before)));
    } else {
        SwapBuffers(win->dc);
    }
    pump_messages();
}

void kit_free(Bitmap* bmp) {
    if (!bmp) return;
    if (auto* win = kit_window_of<Win32Window>(bmp)) {
        save_placement(*win);
        glDeleteTextures(1, &win->texture);
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(win->gl);
        ReleaseDC(win->hwnd, win->dc);
        SetWindowLongPtrA(win->hwnd, GWLP_USERDATA, 0);
        DestroyWindow(win->hwnd);
        pump_messages();
        delete win;
    }
    kit_bitmap_delete(bmp);
}

float kit_time() {
    static bool started = false;
    static LARGE_INTEGER last;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    if (!started) {
        started = true;
        last = now;
        return 0.0f;
    }
    QueryPerformanceFrequency(&frequency);
    const double seconds = double(now.QuadPart - last.QuadPart) / double(frequency.QuadPart);
    last = now;
    return float(seconds);
}

void kit_sleep_ms(int ms) {
    // The system's default tick (about 15.6 ms) would stretch a 16 ms sleep to two ticks.
    static const bool fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fine_timer;
    if (ms <= 0) return;
    const double left = pace.sleep_left(ms);
    const int whole = int(left); // a signed conversion needs no constant: the exe stays < 64 KiB
    if (left > 0) Sleep(DWORD(whole + (whole < left))); // whole ms, never fewer than left
}

} // namespace vex
