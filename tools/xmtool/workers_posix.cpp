// A forked child per task; what it tells (its temporary files, its error) comes back through a
// pipe, its exit code through waitpid. A signal that would end the batch is passed on to the
// workers, each of which removes its unfinished outputs and ends by it; the parent waits for them
// and then ends by it too. A worker killed outright (SIGKILL) cannot: the parent removes the
// temporary files it told of.
#include "tools/common/interrupt_cleanup.h"
#include "tools/xmtool/workers.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>

namespace vex::xmtool {
namespace {

constexpr size_t MAX_WORKERS = 1024; // xmtool render --jobs at most

// The workers running, for the handler: lock-free words, the only things it reads.
std::atomic<pid_t> worker_pids[MAX_WORKERS];
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void pass_on(int signal) {
    stop_signal = signal;
    for (std::atomic<pid_t>& slot : worker_pids)
        if (const pid_t pid = slot.load()) kill(pid, signal);
}

// The handlers of a batch, from run_workers until it returns; a worker gets back what was there
// before them.
class PassingOn {
  public:
    PassingOn() : signals_(cli::sent_ending_signals()), before_(signals_.size()) {
        sigemptyset(&set_);
        for (size_t i = 0; i < signals_.size(); ++i) {
            sigaddset(&set_, signals_[i]);
            struct sigaction with {};
            with.sa_handler = pass_on;
            sigemptyset(&with.sa_mask);
            sigaction(signals_[i], nullptr, &before_[i]);
            // One ignored (nohup) stays ignored, here and in the workers.
            if (before_[i].sa_handler != SIG_IGN) sigaction(signals_[i], &with, nullptr);
        }
    }
    ~PassingOn() { restore(); }
    PassingOn(const PassingOn&) = delete;
    PassingOn& operator=(const PassingOn&) = delete;

    void restore() const {
        for (size_t i = 0; i < signals_.size(); ++i) sigaction(signals_[i], &before_[i], nullptr);
    }
    // Around a fork: a signal waits until the new worker is known, or has its own handlers.
    void block() const { sigprocmask(SIG_BLOCK, &set_, nullptr); }
    void unblock() const { sigprocmask(SIG_UNBLOCK, &set_, nullptr); }

  private:
    std::vector<int> signals_;
    std::vector<struct sigaction> before_;
    sigset_t set_;
};

size_t hold_pid(pid_t pid) {
    for (size_t k = 0; k < MAX_WORKERS; ++k) {
        pid_t empty = 0;
        if (worker_pids[k].compare_exchange_strong(empty, pid)) return k;
    }
    return MAX_WORKERS;
}

void drop_pid(size_t slot) {
    if (slot < MAX_WORKERS) worker_pids[slot].store(0);
}

// What a worker tells its parent: records of a kind and a text, each ended by a NUL byte (which
// neither a path nor a message holds).
constexpr char MADE = 'M', GONE = 'G', ERROR = 'E';

struct Running {
    size_t index;
    pid_t pid;
    int pipe;
    size_t slot;      // in worker_pids
    std::string told; // bytes of a record not yet ended
    std::string error;
    std::set<std::string> temps; // told of, not yet gone
};

void write_all(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

int to_parent = -1; // in a worker: its end of the pipe

void tell(char kind, const std::string& text) {
    write_all(to_parent, kind + text + '\0');
}

void tell_temp(const char* path, bool made) {
    tell(made ? MADE : GONE, path);
}

// Takes the records that have ended from what the worker sent.
void take_records(Running& r, const char* bytes, size_t size) {
    r.told.append(bytes, size);
    size_t from = 0;
    for (size_t end; (end = r.told.find('\0', from)) != std::string::npos; from = end + 1) {
        const std::string text = r.told.substr(from + 1, end - from - 1);
        switch (r.told[from]) {
        case MADE: r.temps.insert(text); break;
        case GONE: r.temps.erase(text); break;
        case ERROR: r.error = text; break;
        }
    }
    r.told.erase(0, from);
}

int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A worker that has ended: its result, and what it left removed.
WorkResult finish(Running& r) {
    close(r.pipe);
    drop_pid(r.slot);
    for (const std::string& temp : r.temps) std::remove(temp.c_str());
    const int status = wait_status(r.pid);
    WorkResult w{WIFEXITED(status) ? WEXITSTATUS(status) : 128, std::move(r.error), false};
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        w.code = 128 + signal;
        if (w.error.empty()) {
            w.error = "its worker was ended by signal " + std::to_string(signal) + " (" +
                      strsignal(signal) + ")";
            w.by_worker = true;
        }
    } else if (w.code != 0 && w.error.empty()) {
        w.error = "its worker ended without a reason (code " + std::to_string(w.code) + ")";
        w.by_worker = true;
    }
    return w;
}

} // namespace

WorkOutcome run_workers(size_t count, unsigned jobs,
                        const std::function<int(size_t, std::string&)>& task,
                        const WorkProgress& progress) {
    WorkOutcome outcome;
    std::vector<WorkResult>& results = outcome.results;
    results.resize(count);
    stop_signal = 0;
    const PassingOn passing_on;
    std::vector<Running> running;
    size_t next = 0, done = 0, failed = 0;
    auto report = [&] {
        std::vector<size_t> indexes;
        for (const Running& r : running) indexes.push_back(r.index);
        progress(done - failed, failed, indexes);
    };
    auto settle = [&](size_t i, WorkResult w) {
        failed += w.code != 0;
        ++done;
        results[i] = std::move(w);
    };
    // A worker that cannot start (no file descriptor or process left) waits for one running to
    // end; with none running, its task fails.
    bool held_back = false;
    auto not_started = [&](size_t i, int error) {
        if (!running.empty()) {
            next = i;
            held_back = true;
        } else {
            settle(i, {1, std::string("cannot start a worker: ") + std::strerror(error), true});
        }
    };
    while (done < count) {
        if (stop_signal && running.empty()) break;
        bool started = false;
        while (!stop_signal && !held_back && next < count &&
               running.size() < (jobs == 0 ? 1 : jobs)) {
            const size_t i = next++;
            int fds[2];
            std::fflush(nullptr); // nothing buffered here is written twice
            if (pipe(fds) != 0) {
                not_started(i, errno);
                continue;
            }
            passing_on.block();
            const pid_t pid = fork();
            if (pid == 0) {
                passing_on.restore();
                passing_on.unblock();
                close(fds[0]);
                for (const Running& other : running) close(other.pipe); // its descriptors are few
                to_parent = fds[1];
                cli::watch_temporary_files(tell_temp);
                std::string error;
                const int code = task(i, error);
                if (!error.empty()) tell(ERROR, error);
                std::fflush(nullptr);
                _exit(code);
            }
            const int fork_error = errno;
            close(fds[1]);
            const size_t slot = pid > 0 ? hold_pid(pid) : MAX_WORKERS;
            if (pid > 0 && stop_signal) kill(pid, stop_signal); // came before it was held
            passing_on.unblock();
            if (pid < 0) {
                close(fds[0]);
                not_started(i, fork_error);
                continue;
            }
            running.push_back({i, pid, fds[0], slot, {}, {}, {}});
            started = true;
        }
        if (started) report();
        if (running.empty()) continue;

        std::vector<pollfd> polls;
        for (const Running& r : running) polls.push_back({r.pipe, POLLIN, 0});
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) continue;
            const int poll_error = errno;
            for (Running& r : running) { // cannot watch them: wait for each in turn
                WorkResult w = finish(r);
                if (w.code != 0 && w.by_worker)
                    w.error = "lost its worker: " + std::string(std::strerror(poll_error));
                settle(r.index, std::move(w));
            }
            running.clear();
            held_back = false;
            continue;
        }
        for (size_t k = polls.size(); k-- > 0;) {
            if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Running& r = running[k];
            char buffer[4096];
            const ssize_t n = read(r.pipe, buffer, sizeof buffer);
            if (n > 0) {
                take_records(r, buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            settle(r.index, finish(r));
            running.erase(running.begin() + static_cast<long>(k));
            held_back = false;
            report();
        }
    }
    outcome.signal = stop_signal;
    return outcome;
}

} // namespace vex::xmtool
