/*
 * Forks a program onto a new pseudo-terminal and keeps the master side for the test. start() comes
 * first, since the other calls use its pid and master. What the program shows gathers in `output`
 * through read_for(), which wait_end() also calls while it waits.
 */
#include "tests/support/on_terminal.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vex::test {

using Clock = std::chrono::steady_clock;

bool OnTerminal::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return false;
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp failed. The parent's start() does not see this; it shows later
        // as exit status 127.
        _exit(127);
    }
    return tcgetattr(master, &before) == 0;
}

// Searches all of `output`, text from earlier calls included. With no text it reads for the whole
// time and returns true.
bool OnTerminal::read_for(int ms, const std::string& text) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buf[512];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) output.append(buf, static_cast<size_t>(n));
        }
        if (!text.empty() && output.find(text) != std::string::npos) return true;
    }
    return text.empty();
}

int OnTerminal::wait_end(int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (Clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        // Keeps emptying the terminal: a program blocked on a full one would never end.
        read_for(10);
    }
    return status;
}

OnTerminal::~OnTerminal() {
    if (master >= 0) close(master);
}

} // namespace vex::test
