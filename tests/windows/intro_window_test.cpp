// vexomarin.exe in a real window (under Wine, on an X display): its size, Escape ignored, every
// kind of close request ending it with exit code 0, and the placement kept under
// HKCU "Software\TIGR" from one run to the next. On a display without OpenGL the program must
// instead show its error box and end with exit code 1 (VEX_EXPECT_NO_OPENGL=1 says which).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* TITLE = "Tandel :: Vexomarin";
constexpr const char* PLACEMENT_KEY = "Software\\TIGR";

bool expect_no_opengl() {
    const char* v = std::getenv("VEX_EXPECT_NO_OPENGL");
    return v && std::string(v) == "1";
}

struct Search {
    DWORD pid;
    const char* title;
    HWND found;
};

BOOL CALLBACK match_window(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char title[128] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    if (pid == s->pid && IsWindowVisible(hwnd) && std::string(title) == s->title) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The process's visible top-level window with this title, waiting up to 30 s (Wine starts slowly).
HWND wait_for_window(DWORD pid, const char* title) {
    for (int i = 0; i < 300; ++i) {
        Search s{pid, title, nullptr};
        EnumWindows(match_window, reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        Sleep(100);
    }
    return nullptr;
}

class Intro {
  public:
    Intro() {
        std::string path = std::string(VEX_BIN_DIR) + "/vexomarin.exe";
        for (char& c : path)
            if (c == '/') c = '\\';
        STARTUPINFOA si{};
        si.cb = sizeof si;
        started = CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &si, &pi) != 0;
    }
    ~Intro() {
        if (!started) return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    bool running(DWORD ms) { return WaitForSingleObject(pi.hProcess, ms) == WAIT_TIMEOUT; }
    // The exit code once the process ended within 15 s, else -1.
    long exit_code() {
        if (running(15000)) return -1;
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        return long(code);
    }
    bool started = false;
    PROCESS_INFORMATION pi{};
};

class IntroWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display for Wine (DISPLAY is unset)";
        if (expect_no_opengl()) GTEST_SKIP() << "this display has no OpenGL";
    }
};

bool read_placement(WINDOWPLACEMENT& wp) {
    DWORD size = sizeof wp, type = 0;
    return RegGetValueA(HKEY_CURRENT_USER, PLACEMENT_KEY, TITLE, RRF_RT_REG_BINARY, &type, &wp,
                        &size) == ERROR_SUCCESS &&
           size == sizeof wp;
}

void write_placement(const WINDOWPLACEMENT& wp) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, PLACEMENT_KEY, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, TITLE, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&wp), sizeof wp);
    RegCloseKey(key);
}

struct CloseCase {
    const char* name;
    UINT message;
    WPARAM wp;
    LPARAM lp;
};

class CloseRequests : public IntroWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRequests, EndTheIntroWithExitCode0AndEscapeDoesNot) {
    RegDeleteKeyValueA(HKEY_CURRENT_USER, PLACEMENT_KEY, TITLE); // first run: default size
    Intro intro;
    ASSERT_TRUE(intro.started);
    HWND hwnd = wait_for_window(intro.pi.dwProcessId, TITLE);
    ASSERT_NE(hwnd, nullptr) << "no window titled " << TITLE;

    RECT client;
    GetClientRect(hwnd, &client);
    const int scale = client.right / 320;
    EXPECT_GE(scale, 3);
    EXPECT_EQ(client.right, 320 * scale);
    EXPECT_EQ(client.bottom, 240 * scale);

    PostMessageA(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageA(hwnd, WM_KEYUP, VK_ESCAPE, 1 | (3u << 30));
    EXPECT_TRUE(intro.running(700)) << "Escape ended the intro";

    const CloseCase c = GetParam();
    PostMessageA(hwnd, c.message, c.wp, c.lp);
    EXPECT_EQ(intro.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CloseRequests,
                         ::testing::Values(CloseCase{"close_button", WM_CLOSE, 0, 0},
                                           CloseCase{"system_menu", WM_SYSCOMMAND, SC_CLOSE, 0},
                                           // Alt held: the context bit of the key message.
                                           CloseCase{"alt_f4", WM_SYSKEYDOWN, VK_F4,
                                                     1 | (1u << 29)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntroWindow, KeepsItsPlacementBetweenRuns) {
    // A placement as an earlier run would have left it.
    WINDOWPLACEMENT seeded{};
    seeded.length = sizeof seeded;
    seeded.showCmd = SW_SHOWNORMAL;
    seeded.rcNormalPosition = {40, 30, 40 + 1100, 30 + 850};
    write_placement(seeded);
    {
        Intro intro;
        ASSERT_TRUE(intro.started);
        HWND hwnd = wait_for_window(intro.pi.dwProcessId, TITLE);
        ASSERT_NE(hwnd, nullptr);
        WINDOWPLACEMENT now{};
        now.length = sizeof now;
        ASSERT_TRUE(GetWindowPlacement(hwnd, &now));
        EXPECT_EQ(now.rcNormalPosition.left, 40);
        EXPECT_EQ(now.rcNormalPosition.top, 30);
        EXPECT_EQ(now.rcNormalPosition.right - now.rcNormalPosition.left, 1100);

        // Moved by the user, then closed: the new place is what the next run finds.
        SetWindowPos(hwnd, nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Sleep(300);
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(intro.exit_code(), 0);
    }
    WINDOWPLACEMENT stored{};
    ASSERT_TRUE(read_placement(stored)) << "no placement under HKCU\\" << PLACEMENT_KEY;
    EXPECT_EQ(stored.rcNormalPosition.left, 100);
    EXPECT_EQ(stored.rcNormalPosition.top, 80);
    EXPECT_EQ(stored.rcNormalPosition.right - stored.rcNormalPosition.left, 1100);
}

// The dialog the kit shows when it gets no OpenGL context: closing it ends the program with 1.
TEST(IntroWithoutOpenGL, ShowsTheErrorBoxAndExitsWith1) {
    if (!std::getenv("DISPLAY") || !expect_no_opengl())
        GTEST_SKIP() << "needs a display without OpenGL (VEX_EXPECT_NO_OPENGL=1)";
    Intro intro;
    ASSERT_TRUE(intro.started);
    HWND box = wait_for_window(intro.pi.dwProcessId, "Error");
    ASSERT_NE(box, nullptr) << "no error box";
    char text[128] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text); // the static text of a message box
    EXPECT_STREQ(text, "Cannot create OpenGL context.\n");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(intro.exit_code(), 1);
}

} // namespace
