// xmtool as a POSIX child process: each test gets a directory of its own for the files it writes.
#pragma once

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vex {

namespace fs = std::filesystem;

class XmtoolCli : public test::ScratchDirTest {
  protected:
    XmtoolCli() : ScratchDirTest("vex_xmtool_cli_") {}

    // Runs xmtool with the arguments; the exit code, or -1 when it did not exit normally.
    int xmtool(const std::string& args, std::string* err = nullptr) const {
        const std::string err_path = path("stderr.txt");
        const std::string command = std::string(VEX_BIN_DIR) + "/xmtool " + args + " 2>" + err_path;
        const int raw = std::system(command.c_str());
        if (err) *err = read_text(err_path);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // The user the tests that need one who is not root run xmtool as (nobody), from a root test
    // process, as the suite runs in CI; a test run by another user runs it as that user.
    static constexpr uid_t UNPRIVILEGED = 65534;
    static bool is_root() { return geteuid() == 0; }

    // As xmtool(), run as a user who is not root: a forked child drops to UNPRIVILEGED before it
    // starts the shell. 125: the child could not drop its privileges.
    int xmtool_unprivileged(const std::string& args, std::string* err = nullptr) const {
        const std::string err_path = path("stderr.txt");
        const std::string command = std::string(VEX_BIN_DIR) + "/xmtool " + args;
        const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(fd, 2);
            if (is_root() && (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED) != 0 ||
                              setuid(UNPRIVILEGED) != 0))
                _exit(125);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fd);
        int raw = 0;
        waitpid(pid, &raw, 0);
        if (err) *err = read_text(err_path);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // Gives a file made by the test to that user, when the test is root.
    static void give_away(const std::string& p) {
        if (is_root()) {
            EXPECT_EQ(chown(p.c_str(), UNPRIVILEGED, UNPRIVILEGED), 0) << p;
        }
    }

    static std::string read_text(const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::vector<uint8_t> read_bytes(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

} // namespace vex
