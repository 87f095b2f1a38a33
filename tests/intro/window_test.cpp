// The real program in a real X window: its size, a key that must not close it, a close request
// (WM_DELETE_WINDOW, as a window manager sends for the close button) that must, and the song
// playing meanwhile through SDL's disk audio driver.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A window can go between the tree's listing and the look at its properties (the intro's start
// makes and drops windows): Xlib's default handler would end the test there, leaving the intro
// running and holding the test's output open. Such a window is simply not the one sought.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// The mapped top-level window whose _NET_WM_PID is pid, or 0.
Window find_window(Display* d, Window root, pid_t pid) {
    const Atom wm_pid = XInternAtom(d, "_NET_WM_PID", False);
    Window root_ret, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, root, &root_ret, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* prop = nullptr;
        if (XGetWindowProperty(d, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &prop) == Success &&
            prop && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(prop)) == pid) {
            XWindowAttributes attr;
            if (XGetWindowAttributes(d, children[i], &attr) && attr.map_state == IsViewable)
                found = children[i];
        }
        if (prop) XFree(prop);
        if (!found) found = find_window(d, children[i], pid);
    }
    if (children) XFree(children);
    return found;
}

// Waits up to timeout for the child to end; its wait status, or -1 if it is still running.
int wait_for(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    int status = 0;
    do {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < end);
    return -1;
}

class RunningIntro : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (DISPLAY is unset)";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "cannot open display " << std::getenv("DISPLAY");
        XSetErrorHandler(ignore_x_error);
        const std::string path = std::string(VEX_BIN_DIR) + "/vexomarin";
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        // In a sanitizer build the leak check at exit reports the display stack's own memory
        // (D-Bus, the GL driver, unloaded by then), which would turn exit code 0 into 1. The
        // intro's code is leak-checked by the headless tests; here only the window matters.
        std::vector<std::string> env_strings;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "SDL_AUDIO", 9) != 0)
                env_strings.push_back(*e);
        // SDL's disk driver stands in for a sound card: what it writes is what would be heard.
        sound_file = ::testing::TempDir() + "vex_intro_sound_" + std::to_string(getpid()) + ".raw";
        std::remove(sound_file.c_str());
        env_strings.push_back("SDL_AUDIODRIVER=disk");
        env_strings.push_back("SDL_DISKAUDIOFILE=" + sound_file);
        const char* asan = std::getenv("ASAN_OPTIONS");
        env_strings.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                              ":detect_leaks=0");
        std::vector<char*> env;
        for (std::string& e : env_strings) env.push_back(e.data());
        env.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, env.data()), 0) << path;
    }
    void TearDown() override {
        if (pid > 0 && wait_for(pid, std::chrono::milliseconds(0)) == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (display) XCloseDisplay(display);
        if (!sound_file.empty()) std::remove(sound_file.c_str());
    }

    // Seconds of sound the intro played, and whether any of it was not silent.
    std::pair<double, bool> sound_played() const {
        FILE* f = std::fopen(sound_file.c_str(), "rb");
        if (!f) return {0.0, false};
        std::vector<unsigned char> bytes;
        unsigned char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
        bool loud = false;
        for (unsigned char b : bytes) loud = loud || b != 0;
        return {double(bytes.size()) / 192000.0, loud};
    }

    Display* display = nullptr;
    pid_t pid = 0;
    std::string sound_file;
};

TEST_F(RunningIntro, IgnoresEscapeAndClosesOnACloseRequestWithExitCode0) {
    Window win = 0;
    for (auto end = Clock::now() + std::chrono::seconds(8); !win && Clock::now() < end;) {
        ASSERT_EQ(wait_for(pid, std::chrono::milliseconds(100)), -1) << "the intro ended early";
        win = find_window(display, DefaultRootWindow(display), pid);
    }
    ASSERT_NE(win, 0u) << "no window appeared";
    const double played_at_window = sound_played().first;

    XWindowAttributes attr;
    ASSERT_TRUE(XGetWindowAttributes(display, win, &attr));
    EXPECT_GE(attr.width, 960);
    EXPECT_GE(attr.height, 720);

    // A real key press through the X test extension, with the window focused.
    const std::string key = "xdotool windowfocus --sync " + std::to_string(win) + " key Escape";
    EXPECT_EQ(std::system(key.c_str()), 0) << key;
    EXPECT_EQ(wait_for(pid, std::chrono::milliseconds(1500)), -1) << "Escape ended the intro";

    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, win, False, NoEventMask, &ev);
    XFlush(display);

    const int status = wait_for(pid, std::chrono::seconds(5));
    ASSERT_NE(status, -1) << "the intro did not end after the close request";
    pid = 0;
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The embedded song went on playing while the intro ran (at the disk driver's pace, which is
    // real time at most), and the music never stopping did not matter.
    const auto [seconds, loud] = sound_played();
    EXPECT_GT(seconds, played_at_window);
    EXPECT_TRUE(loud) << "the song was silent";
}

} // namespace
