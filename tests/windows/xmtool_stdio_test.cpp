// xmtool.exe's data through standard output and input ("-") is the bytes it writes to and reads
// from a file: a C runtime stream in text mode writes each 0x0A as 0x0D 0x0A, and on reading drops
// the 0x0D and stops at 0x1A.
#include "tests/songs/songs.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vex {
namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class XmtoolStdio : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "vex_xmtool_stdio_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir_.c_str(), nullptr);
        // Its render, statistics and trace hold many a 0x0A; the file itself 0x0A and 0x1A too.
        const std::vector<uint8_t>& bytes = songs::named("samples").bytes;
        std::ofstream(path("song.xm"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::string path(const std::string& name) const { return dir_ + "\\" + name; }

    // Runs xmtool.exe with standard output into the file out and standard input from the file in
    // (none: NUL); its exit code.
    DWORD xmtool(const std::string& args, const std::string& out, const std::string& in = "NUL") {
        std::string exe = std::string(VEX_BIN_DIR) + "/xmtool.exe";
        for (char& c : exe)
            if (c == '/') c = '\\';
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const HANDLE to = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const HANDLE from = CreateFileA(in.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(to, INVALID_HANDLE_VALUE) << out;
        EXPECT_NE(from, INVALID_HANDLE_VALUE) << in;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = from;
        si.hStdOutput = to;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string command = "\"" + exe + "\" " + args;
        PROCESS_INFORMATION pi{};
        DWORD code = 99;
        if (CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &si, &pi)) {
            WaitForSingleObject(pi.hProcess, 120000);
            GetExitCodeProcess(pi.hProcess, &code);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        CloseHandle(to);
        CloseHandle(from);
        return code;
    }

    std::string dir_;
};

TEST_F(XmtoolStdio, StandardOutputAndInputCarryTheBytesOfFiles) {
    const std::string song = "\"" + path("song.xm") + "\"";
    const std::string file = "\"" + path("file.raw") + "\"";
    const std::string ignored = "\"" + path("ignored.raw") + "\"";
    struct Case {
        const char* what;
        std::string to_stdout, to_file; // the same data, into "-" and into file.raw
        bool from_stdin = false;        // the song comes on standard input
    };
    const Case cases[] = {
        {"raw PCM", "render -b 20 " + song + " -", "render -b 20 " + song + " " + file},
        {"statistics", "render -b 20 --stats - " + song + " " + ignored,
         "render -b 20 --stats " + file + " " + song + " " + ignored},
        {"trace", "render -b 4 --trace - " + song + " " + ignored,
         "render -b 4 --trace " + file + " " + song + " " + ignored},
        {"a song from standard input, its PCM to standard output", "render -b 20 - -",
         "render -b 20 " + song + " " + file, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = c.from_stdin ? path("song.xm") : "NUL";
        ASSERT_EQ(xmtool(c.to_stdout, path("stdout.out"), in), 0u) << c.to_stdout;
        ASSERT_EQ(xmtool(c.to_file, path("ignored.out")), 0u) << c.to_file;
        const std::vector<uint8_t> expected = read_bytes(path("file.raw"));
        const std::vector<uint8_t> got = read_bytes(path("stdout.out"));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

// info --json is for programs: its lines end as on Linux, where the summary keeps CRLF for a
// person reading it.
TEST_F(XmtoolStdio, JsonLinesEndInLineFeedsAlone) {
    const std::string song = "\"" + path("song.xm") + "\"";
    ASSERT_EQ(xmtool("info --json " + song, path("info.json")), 0u);
    const std::vector<uint8_t> json = read_bytes(path("info.json"));
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(std::count(json.begin(), json.end(), '\r'), 0);
    EXPECT_GT(std::count(json.begin(), json.end(), '\n'), 0);
}

} // namespace
} // namespace vex
