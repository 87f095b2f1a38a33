// A forked child per task; its error comes back through a pipe, its exit code through waitpid.
#include "tools/xmtool/workers.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vex::xmtool {
namespace {

struct Running {
    size_t index;
    pid_t pid;
    int pipe;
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

std::vector<WorkResult>
run_workers(size_t count, unsigned jobs, const std::function<int(size_t, std::string&)>& task,
            const std::function<void(size_t, const std::vector<size_t>&)>& progress) {
    std::vector<WorkResult> results(count);
    std::vector<Running> running;
    size_t next = 0, done = 0;
    auto report = [&] {
        std::vector<size_t> indexes;
        for (const Running& r : running) indexes.push_back(r.index);
        progress(done, indexes);
    };
    while (done < count) {
        bool started = false;
        while (next < count && running.size() < (jobs == 0 ? 1 : jobs)) {
            const size_t i = next++;
            int fds[2];
            std::fflush(nullptr); // nothing buffered here is written twice
            if (pipe(fds) != 0) {
                results[i] = {1, std::string("cannot start a worker: ") + std::strerror(errno)};
                ++done;
                continue;
            }
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                std::string error;
                const int code = task(i, error);
                write_all(fds[1], error);
                std::fflush(nullptr);
                _exit(code);
            }
            close(fds[1]);
            if (pid < 0) {
                results[i] = {1, std::string("cannot start a worker: ") + std::strerror(errno)};
                close(fds[0]);
                ++done;
                continue;
            }
            running.push_back({i, pid, fds[0], {}});
            started = true;
        }
        if (started) report();
        if (running.empty()) continue;

        std::vector<pollfd> polls;
        for (const Running& r : running) polls.push_back({r.pipe, POLLIN, 0});
        if (poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) continue;
            for (Running& r : running) { // cannot watch them: wait for each in turn
                close(r.pipe);
                results[r.index] = {wait_code(r.pid),
                                    "lost its worker: " + std::string(std::strerror(errno))};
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
            if (results[r.index].code != 0 && results[r.index].error.empty())
                results[r.index].error = "the worker ended without a reason (code " +
                                         std::to_string(results[r.index].code) + ")";
            running.erase(running.begin() + static_cast<long>(k));
            ++done;
            report();
        }
    }
    return results;
}

} // namespace vex::xmtool
