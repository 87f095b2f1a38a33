// xmtool as a POSIX child process: each test gets a directory of its own for the files it writes.
#pragma once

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

class XmtoolCli : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vex_xmtool_cli_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }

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

    fs::path dir_;
};

} // namespace vex
