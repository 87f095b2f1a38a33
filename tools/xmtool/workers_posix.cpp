// A forked child per task; its error comes back through a pipe, its exit code through waitpid.
// A signal that would end the batch is passed on to the workers, each of which removes its
// unfinished outputs and ends by it; the parent waits for them and then ends by it too.
#include "tools/xmtool/workers.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace vex::xmtool {
namespace {

constexpr int PASSED_ON[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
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
    PassingOn() {
        sigemptyset(&set_);
        for (size_t i = 0; i < std::size(PASSED_ON); ++i) {
            sigaddset(&set_, PASSED_ON[i]);
            struct sigaction with {};
            with.sa_handler = pass_on;
            sigemptyset(&with.sa_mask);
            sigaction(PASSED_ON[i], nullptr, &before_[i]);
            // One ignored (nohup) stays ignored, here and in the workers.
            if (before_[i].sa_handler != SIG_IGN) sigaction(PASSED_ON[i], &with, nullptr);
        }
    }
    ~PassingOn() { restore(); }
    PassingOn(const PassingOn&) = delete;
    PassingOn& operator=(const PassingOn&) = delete;

    void restore() const {
        for (size_t i = 0; i < std::size(PASSED_ON); ++i)
            sigaction(PASSED_ON[i], &before_[i], nullptr);
    }
    // Around a fork: a signal waits until the new worker is known, or has its own handlers.
    void block() const { sigprocmask(SIG_BLOCK, &set_, nullptr); }
    void unblock() const { sigprocmask(SIG_UNBLOCK, &set_, nullptr); }

  private:
    sigset_t set_;
    struct sigaction before_[std::size(PASSED_ON)];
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

struct Running {
    size_t index;
    pid_t pid;
    int pipe;
    size_t slot; // in worker_pids
    std::string error;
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

int wait_code(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

WorkOutcome run_workers(size_t count, unsigned jobs,
                        const std::function<int(size_t, std::string&)>& task,
                        const std::function<void(size_t, const std::vector<size_t>&)>& progress) {
    WorkOutcome outcome;
    std::vector<WorkResult>& results = outcome.results;
    results.resize(count);
    stop_signal = 0;
    const PassingOn passing_on;
    std::vector<Running> running;
    size_t next = 0, done = 0;
    auto report = [&] {
        std::vector<size_t> indexes;
        for (const Running& r : running) indexes.push_back(r.index);
        progress(done, indexes);
    };
    while (done < count) {
        if (stop_signal && running.empty()) break;
        bool started = false;
        while (!stop_signal && next < count && running.size() < (jobs == 0 ? 1 : jobs)) {
            const size_t i = next++;
            int fds[2];
            std::fflush(nullptr); // nothing buffered here is written twice
            if (pipe(fds) != 0) {
                results[i] = {1, std::string("cannot start a worker: ") + std::strerror(errno)};
                ++done;
                continue;
            }
            passing_on.block();
            const pid_t pid = fork();
            if (pid == 0) {
                passing_on.restore();
                passing_on.unblock();
                close(fds[0]);
                std::string error;
                const int code = task(i, error);
                write_all(fds[1], error);
                std::fflush(nullptr);
                _exit(code);
            }
            const int fork_error = errno;
            close(fds[1]);
            const size_t slot = pid > 0 ? hold_pid(pid) : MAX_WORKERS;
            if (pid > 0 && stop_signal) kill(pid, stop_signal); // came before it was held
            passing_on.unblock();
            if (pid < 0) {
                results[i] = {1,
                              std::string("cannot start a worker: ") + std::strerror(fork_error)};
                close(fds[0]);
                ++done;
                continue;
            }
            running.push_back({i, pid, fds[0], slot, {}});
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
                close(r.pipe);
                results[r.index] = {wait_code(r.pid),
                                    "lost its worker: " + std::string(std::strerror(poll_error))};
                drop_pid(r.slot);
                ++done;
            }
            running.clear();
            continue;
        }
        for (size_t k = polls.size(); k-- > 0;) {
            if (!(polls[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Running& r = running[k];
            char buffer[4096];
            const ssize_t n = read(r.pipe, buffer, sizeof buffer);
            if (n > 0) {
                r.error.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            close(r.pipe);
            results[r.index] = {wait_code(r.pid), std::move(r.error)};
            drop_pid(r.slot);
            if (results[r.index].code != 0 && results[r.index].error.empty())
                results[r.index].error = "the worker ended without a reason (code " +
                                         std::to_string(results[r.index].code) + ")";
            running.erase(running.begin() + static_cast<long>(k));
            ++done;
            report();
        }
    }
    outcome.signal = stop_signal;
    return outcome;
}

} // namespace vex::xmtool
