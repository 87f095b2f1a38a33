// xmtool as a POSIX child process: each test gets a directory of its own for the files it writes.
#pragma once

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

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
