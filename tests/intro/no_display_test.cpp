// Regression: without a display the real program ends at once with exit code 1, as when its
// window cannot be created, instead of running for ever in a window nobody can see or close; it
// says so in one line, and nothing of SDL's own reaches the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The intro's exit code and what it wrote on stderr, in this environment without anything that
// names a display or a video driver, plus the extra variables.
std::string run_without_display(const std::vector<std::string>& extra, int& code) {
    std::vector<std::string> env = extra;
    env.push_back("SDL_AUDIODRIVER=dummy");
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        bool drop = false;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
                                 "SDL_AUDIODRIVER=", "XDG_RUNTIME_DIR="})
            drop = drop || var.rfind(name, 0) == 0;
        // LeakSanitizer's list of the suppressions it used is not the program's output.
        if (var.rfind("LSAN_OPTIONS=", 0) == 0) {
            env.push_back(var + ":print_suppressions=0");
            continue;
        }
        if (!drop) env.push_back(var);
    }
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    const std::string program = std::string(VEX_BIN_DIR) + "/vexomarin";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const std::string err_path = "/tmp/vex_no_display_" + std::to_string(getpid()) + ".txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    code = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return "cannot start " + program;

    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return "still running without a display";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err_path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(err_path.c_str());
    return text.str();
}

TEST(NoDisplay, TheIntroSaysSoInOneLineAndExitsWithCode1) {
    struct Case {
        std::vector<std::string> env;
        std::string message;
    };
    const Case cases[] = {
        {{},
         "vexomarin: needs a display and has none (neither DISPLAY nor WAYLAND_DISPLAY is "
         "set)\n"},
        {{"WAYLAND_DISPLAY=wayland-0"},
         "vexomarin: needs a display and has none (WAYLAND_DISPLAY is set, XDG_RUNTIME_DIR is "
         "not)\n"},
        {{"DISPLAY=:9873"}, "vexomarin: needs a display and cannot open one ("},
    };
    for (const Case& c : cases) {
        int code = 0;
        const std::string err = run_without_display(c.env, code);
        EXPECT_EQ(code, 1) << err;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

} // namespace
