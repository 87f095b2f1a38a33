#include "tools/xmtool/terminal.h"

#include <windows.h>

#include <conio.h>
#include <csignal>
#include <initializer_list>
#include <io.h>

namespace vex::xmtool {

bool term_is_terminal(FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

bool term_size(int& columns, int& rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return false;
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return columns > 0 && rows > 0;
}

// The console hands keys to _getch one at a time and without echo; there is no mode to switch.
void term_keys_begin() {}
void term_keys_end() {}

// The console keeps what was drawn where it was.
bool term_redraw_due() {
    return false;
}

int term_read_key() {
    if (!_kbhit()) return -1;
    const int c = _getch();
    if (c == 0 || c == 0xE0) { // a function or arrow key: its second code is not a key of ours
        _getch();
        return -1;
    }
    return c;
}

// The console's Ctrl-C comes as SIGINT; SIGTERM only from raise.
void term_catch_ending_signals(void (*handler)(int)) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const auto before = std::signal(signal, handler);
        if (before == SIG_IGN) std::signal(signal, SIG_IGN);
    }
}

// The C runtime's own end for SIGINT is exit code 3: the code a POSIX shell would report instead.
int term_end_by_signal(int signal) {
    return 128 + signal;
}

} // namespace vex::xmtool
