#include "tools/common/interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace vex::cli {
namespace {

// What ends a program that has not made other arrangements: Ctrl-C, a kill, the terminal closed
// (SIGHUP), the reader of a pipe gone (SIGPIPE, e.g. `--stats - | head -1`), Ctrl-\ (SIGQUIT).
constexpr int INTERRUPTS[] = {SIGINT, SIGTERM,
#ifndef _WIN32
                              SIGHUP, SIGPIPE, SIGQUIT
#endif
};

// A tool has a few outputs open at once (sound, statistics, trace); more go unguarded.
constexpr int SLOTS = 8;
std::atomic<const char*> paths[SLOTS];

extern "C" void on_interrupt(int signal) {
    for (std::atomic<const char*>& slot : paths) {
        // Lock-free atomics and remove (unlink) are safe here; nothing else is done.
        if (const char* p = slot.load()) std::remove(p);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void install(int signal) {
    const auto previous = std::signal(signal, on_interrupt);
    if (previous != SIG_DFL && previous != SIG_ERR) std::signal(signal, previous);
}

} // namespace

void remove_on_interrupt(const char* path) {
    static const bool installed = [] {
        for (const int signal : INTERRUPTS) install(signal);
        return true;
    }();
    (void)installed;
    for (std::atomic<const char*>& slot : paths) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) return;
    }
}

void forget_on_interrupt(const char* path) {
    for (std::atomic<const char*>& slot : paths) {
        const char* p = path;
        if (slot.compare_exchange_strong(p, nullptr)) return;
    }
}

} // namespace vex::cli
