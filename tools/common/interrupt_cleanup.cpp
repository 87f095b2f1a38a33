#include "tools/common/interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace vex::cli {
namespace {

// Each where the system has it: Windows knows SIGINT, SIGTERM, SIGBREAK (Ctrl-Break) and the
// faults.
constexpr int SENT[] = {
    SIGINT,    SIGTERM,
#ifdef SIGBREAK
    SIGBREAK,
#endif
#ifdef SIGHUP
    SIGHUP,    SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// A handler that returns from one of these runs the faulting instruction again: this one ends by
// the signal, after the files are gone.
constexpr int FAULTS[] = {
    SIGSEGV, SIGILL,  SIGFPE, SIGABRT,
#ifdef SIGBUS
    SIGBUS,  SIGTRAP, SIGSYS,
#endif
};

// A tool has a few outputs open at once (sound, statistics, trace); more go unguarded.
constexpr int SLOTS = 8;
std::atomic<const char*> paths[SLOTS];
std::atomic<TempFileWatcher> watcher{nullptr};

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

std::vector<int> sent_ending_signals() {
    std::vector<int> signals(std::begin(SENT), std::end(SENT));
#ifdef SIGRTMIN
    // Not constants: the C library keeps the first few for itself.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
#endif
    return signals;
}

void take_oversize_as_error() {
#ifdef SIGXFSZ
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (previous != SIG_DFL && previous != SIG_ERR) std::signal(SIGXFSZ, previous);
#endif
}

void watch_temporary_files(TempFileWatcher w) {
    watcher.store(w);
}

void remove_on_interrupt(const char* path) {
    static const bool installed = [] {
        for (const int signal : sent_ending_signals()) install(signal);
        for (const int signal : FAULTS) install(signal);
        return true;
    }();
    (void)installed;
    if (const TempFileWatcher w = watcher.load()) w(path, true);
    for (std::atomic<const char*>& slot : paths) {
        const char* empty = nullptr;
        if (slot.compare_exchange_strong(empty, path)) return;
    }
}

void forget_on_interrupt(const char* path) {
    for (std::atomic<const char*>& slot : paths) {
        const char* p = path;
        if (slot.compare_exchange_strong(p, nullptr)) break;
    }
    if (const TempFileWatcher w = watcher.load()) w(path, false);
}

} // namespace vex::cli
