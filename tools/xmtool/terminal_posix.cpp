#include "tools/xmtool/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace vex::xmtool {
namespace {

termios saved;
volatile std::sig_atomic_t raw = 0;
volatile std::sig_atomic_t redraw = 0;
struct sigaction before_stop, before_continue, before_resize;

// The terminal's modes are the program's only while it runs in the foreground: a stop (Ctrl-Z)
// gives the shell back the ones it found, and a return to the foreground (fg) takes the keys
// again, which the shell does not do for it. tcsetattr is safe in a signal handler.
termios keys_mode() {
    termios t = saved;
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

bool in_foreground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

extern "C" void on_stop(int) {
    if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // Stops here, by the signal's own action, until continued.
    struct sigaction handler;
    sigaction(SIGTSTP, nullptr, &handler);
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &handler, nullptr);
}

extern "C" void on_continue(int) {
    if (raw && in_foreground()) {
        const termios t = keys_mode();
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    redraw = 1;
}

extern "C" void on_resize(int) {
    redraw = 1;
}

void install(int signal, void (*handler)(int), struct sigaction& before) {
    struct sigaction with {};
    with.sa_handler = handler;
    sigemptyset(&with.sa_mask);
    with.sa_flags = SA_RESTART;
    sigaction(signal, &with, &before);
}

} // namespace

bool term_is_terminal(FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

bool term_size(int& columns, int& rows) {
    winsize w{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
    columns = w.ws_col;
    rows = w.ws_row;
    return true;
}

void term_keys_begin() {
    if (raw || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0) return;
    const termios t = keys_mode();
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return;
    raw = 1;
    install(SIGTSTP, on_stop, before_stop);
    install(SIGCONT, on_continue, before_continue);
    install(SIGWINCH, on_resize, before_resize);
}

void term_keys_end() {
    if (!raw) return;
    sigaction(SIGTSTP, &before_stop, nullptr);
    sigaction(SIGCONT, &before_continue, nullptr);
    sigaction(SIGWINCH, &before_resize, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    raw = 0;
}

bool term_redraw_due() {
    const bool due = redraw != 0;
    redraw = 0;
    return due;
}

int term_read_key() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return -1;
    unsigned char c;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

void term_catch_ending_signals(void (*handler)(int)) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
        struct sigaction with {
        }, before{};
        with.sa_handler = handler;
        sigemptyset(&with.sa_mask);
        with.sa_flags = SA_RESTART;
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &with, nullptr);
    }
}

int term_end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return 128 + signal; // not reached: each of them ends the program
}

} // namespace vex::xmtool
