// A Ctrl-C in the terminal, a kill or the terminal closed ends `xmtool play` by that signal with
// the terminal as it was, and ends the intro by that signal; any signal that ends a render leaves
// none of its temporary files, nor does a batch whose worker is killed; play's keys work as typed,
// also after a stop. Each program runs on a pseudo-terminal, sound on SDL's dummy driver.
#include "tests/songs/songs.h"
#include "tests/sound/signal_case.h"
#include "tests/support/on_terminal.h"
#include "xmbuild/xm_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const std::string BIN = VEX_BIN_DIR;

using vex::test::OnTerminal;

// A directory of the test's own, empty.
std::filesystem::path fresh_dir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                      ("vex_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A repository song (tests/songs) as a file, in a directory of this process's removed at its end.
std::string song_file(const char* name) {
    static const struct Songs {
        std::filesystem::path dir = fresh_dir("songs");
        ~Songs() { std::filesystem::remove_all(dir); }
    } songs;
    const std::string path = vex::songs::save(vex::songs::named(name), songs.dir.string());
    if (path.empty()) ADD_FAILURE() << "cannot write the song " << name;
    return path;
}

// A song of a few seconds: --loop keeps it playing until a test ends it.
constexpr const char* SONG = "panning";

using vex::test::SignalCase;

class PlayInterrupted : public ::testing::TestWithParam<SignalCase> {};

// Ends by the signal, as render and the intro do (a shell reports 128 + its number: 130 for
// Ctrl-C, 143 for SIGTERM), after giving the terminal back.
TEST_P(PlayInterrupted, EndsByTheSignalWithTheTerminalRestored) {
    OnTerminal t;
    ASSERT_TRUE(t.start({BIN + "/xmtool", "play", "--loop", song_file(SONG)}));
    ASSERT_TRUE(t.read_for(5000, "order")) << t.output; // playing, the keys read raw
    termios raw{};
    ASSERT_EQ(tcgetattr(t.master, &raw), 0);
    EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    if (GetParam().signal)
        kill(t.pid, GetParam().signal);
    else
        ASSERT_EQ(write(t.master, "\x03", 1), 1);
    const int status = t.wait_end();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << t.output;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal ? GetParam().signal : SIGINT);
    termios after{};
    ASSERT_EQ(tcgetattr(t.master, &after), 0);
    EXPECT_EQ(after.c_lflag, t.before.c_lflag);
}

INSTANTIATE_TEST_SUITE_P(Signals, PlayInterrupted,
                         ::testing::Values(SignalCase{"CtrlC", 0}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP},
                                           SignalCase{"SIGPIPE", SIGPIPE},
                                           SignalCase{"SIGQUIT", SIGQUIT}),
                         vex::test::signal_case_name);

// Ctrl-Z gives the shell its terminal back, and fg gives play its keys again: a key needs no
// Enter after it (the shell does not restore play's modes; play takes them back itself).
TEST(PlayOnAShell, TakesItsKeysBackAfterAStopAndFg) {
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
    OnTerminal t;
    ASSERT_TRUE(t.start({"/bin/bash", "--norc", "--noprofile", "-i"},
                        {"SDL_AUDIODRIVER=dummy", "PS1=shell$ ", "TERM=dumb"}));
    ASSERT_TRUE(t.read_for(5000, "shell$ ")) << t.output;
    const std::string play = BIN + "/xmtool play --loop " + song_file(SONG) + "\n";
    ASSERT_EQ(write(t.master, play.data(), play.size()), ssize_t(play.size()));
    ASSERT_TRUE(t.read_for(5000, "order")) << t.output;
    ASSERT_EQ(write(t.master, "\x1a", 1), 1); // Ctrl-Z
    ASSERT_TRUE(t.read_for(5000, "Stopped")) << t.output;
    ASSERT_EQ(write(t.master, "fg\n", 3), 3);
    t.output.clear();
    ASSERT_TRUE(t.read_for(5000, "order")) << t.output; // playing again
    ASSERT_EQ(write(t.master, "h", 1), 1);              // shows the keys, without an Enter
    EXPECT_TRUE(t.read_for(3000, "keys: space pause")) << t.output;
    ASSERT_EQ(write(t.master, "q", 1), 1);
    EXPECT_TRUE(t.read_for(5000, "shell$ ")) << t.output; // play ended by its key
    ASSERT_EQ(write(t.master, "exit\n", 5), 5);
    const int status = t.wait_end();
    EXPECT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << t.output;
}

// Every press of n and p counts, also before the order it asked for is heard (five quick presses
// go five orders on, not one), and both go round: n from the last order to the first, p from the
// first to the last.
TEST(PlayKeys, EveryPressOfNAndPCountsAndGoesRound) {
    vex::XmBuilder b;
    b.channels(1).speed(6).order({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    b.pattern(64).cell(0, 0, {.note = 49, .instrument = 1}); // 7.7 s an order
    b.instrument().sample(vex::XmSample::square8(64).loop_forward(0, 64));
    const std::vector<uint8_t> bytes = b.build();
    const std::string song =
        ::testing::TempDir() + "/vex_play_keys_" + std::to_string(getpid()) + ".xm";
    std::ofstream(song, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const struct {
        const char* keys;
        unsigned order; // of the ten, from order 0
    } cases[] = {{"nnnnn", 5}, {"p", 9}, {"ppp", 7}, {"nnnnnnnnnnnn", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        OnTerminal t;
        ASSERT_TRUE(t.start({BIN + "/xmtool", "play", "--loop", song}));
        ASSERT_TRUE(t.read_for(5000, "order   0")) << t.output;
        const ssize_t presses = static_cast<ssize_t>(std::strlen(c.keys));
        ASSERT_EQ(write(t.master, c.keys, static_cast<size_t>(presses)), presses);
        // The queued 0.34 s heard, the song stands in the order the presses went to, which
        // lasts 7.7 s.
        t.output.clear();
        t.read_for(2000);
        const size_t last = t.output.rfind("order ");
        ASSERT_NE(last, std::string::npos) << t.output;
        EXPECT_EQ(t.output.substr(last, 13), "order   " + std::to_string(c.order) + " row")
            << t.output;
        ASSERT_EQ(write(t.master, "q", 1), 1);
        const int status = t.wait_end();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    std::filesystem::remove(song);
}

size_t temporary_files(const std::filesystem::path& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().extension() == ".part";
    return n;
}

// Waits up to 5 s until `count` temporary files are being written in dir.
bool wait_for_temporary_files(OnTerminal& t, const std::filesystem::path& dir, size_t count) {
    for (auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end; t.read_for(5))
        if (temporary_files(dir) >= count) return true;
    return false;
}

// An interrupted render leaves nothing behind, not even its hidden temporary file, and ends by
// the signal: Ctrl-C, a kill, the terminal closed (SIGHUP), a pipe's reader gone (SIGPIPE),
// Ctrl-\ (SIGQUIT), a user's own signal, a timer (SIGALRM), a CPU limit (SIGXCPU).
class RenderInterrupted : public ::testing::TestWithParam<SignalCase> {};

TEST_P(RenderInterrupted, LeavesNoTemporaryFileAndEndsByTheSignal) {
    const std::string song = song_file(SONG);
    const std::filesystem::path dir =
        fresh_dir(std::string("render_interrupted_") + GetParam().name);
    OnTerminal t;
    // Looped for a day: only the signal ends it.
    ASSERT_TRUE(t.start({BIN + "/xmtool", "render", "--loop", "--seconds", "86400", song,
                         (dir / "out.wav").string()}));
    ASSERT_TRUE(wait_for_temporary_files(t, dir, 1)) << "no temporary file appeared\n" << t.output;
    if (GetParam().signal)
        kill(t.pid, GetParam().signal);
    else
        ASSERT_EQ(write(t.master, "\x03", 1), 1);
    const int status = t.wait_end();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << t.output;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal ? GetParam().signal : SIGINT);
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << (*std::filesystem::directory_iterator(dir));
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RenderInterrupted,
    ::testing::Values(SignalCase{"CtrlC", 0}, SignalCase{"SIGINT", SIGINT},
                      SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGHUP", SIGHUP},
                      SignalCase{"SIGPIPE", SIGPIPE}, SignalCase{"SIGQUIT", SIGQUIT},
                      SignalCase{"SIGUSR1", SIGUSR1}, SignalCase{"SIGALRM", SIGALRM},
                      SignalCase{"SIGXCPU", SIGXCPU}),
    vex::test::signal_case_name);

// The SIGPIPE of a reader that has read enough: `--stats - | head -1` left a 41 MB file behind.
TEST(RenderToAPipe, AReaderGoneLeavesNoTemporaryFile) {
    const std::string song = song_file(SONG);
    const std::filesystem::path dir = fresh_dir("render_reader_gone");
    const std::string pipeline = "set -o pipefail; " + BIN +
                                 "/xmtool render --loop --seconds 86400 --stats - " + song + " " +
                                 (dir / "out.wav").string() + " | head -1 >/dev/null";
    const int status = std::system(("bash -c '" + pipeline + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << (*std::filesystem::directory_iterator(dir));
    std::filesystem::remove_all(dir);
}

// The processes whose parent is pid.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // pid (comm) state ppid ...: the name may hold spaces, the last ')' ends it.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid) children.push_back(std::stoi(name));
    }
    return children;
}

// A signal to a batch's parent alone reaches its workers: each removes what it had not finished,
// the parent waits for them, installs nothing and ends by the signal.
class BatchInterrupted : public ::testing::TestWithParam<SignalCase> {};

TEST_P(BatchInterrupted, PassesTheSignalOnToItsWorkers) {
    const std::vector<std::string> songs = {song_file("panning"), song_file("pitch"),
                                            song_file("volume")};
    const std::filesystem::path dir =
        fresh_dir(std::string("batch_interrupted_") + GetParam().name);
    OnTerminal t;
    std::vector<std::string> argv = {
        BIN + "/xmtool", "render", "--loop", "--seconds", "86400", "-j", "2", "-o", dir.string()};
    argv.insert(argv.end(), songs.begin(), songs.end());
    ASSERT_TRUE(t.start(argv));
    ASSERT_TRUE(wait_for_temporary_files(t, dir, 2)) << "the workers did not start\n" << t.output;
    const std::vector<pid_t> workers = children_of(t.pid);
    ASSERT_EQ(workers.size(), 2u);
    kill(t.pid, GetParam().signal);
    const int status = t.wait_end();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << t.output;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    for (const pid_t worker : workers) {
        if (kill(worker, 0) != 0) continue;
        ADD_FAILURE() << "worker " << worker << " runs on";
        kill(worker, SIGKILL); // it would render for a day
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << (*std::filesystem::directory_iterator(dir));
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchInterrupted,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGUSR1", SIGUSR1}),
                         vex::test::signal_case_name);

// A worker killed outright cannot clean up: the batch removes the temporary file it left, renders
// the other songs and names the song in its summary.
TEST(BatchWorkerKilled, LeavesNoTemporaryFileAndItsSongIsNamed) {
    // Rows of 31 ticks at 32 BPM, six patterns of 256: an hour, longer than a pass may be.
    vex::XmBuilder b;
    b.channels(1).speed(31).bpm(32).order({0, 0, 0, 0, 0, 0});
    b.pattern(256).cell(0, 0, {.note = 49, .instrument = 1});
    b.instrument().sample(vex::XmSample::square8(64).loop_forward(0, 64));
    const std::filesystem::path dir = fresh_dir("batch_worker_killed");
    const std::string slow = (dir / "slow.xm").string();
    const std::vector<uint8_t> bytes = b.build();
    std::ofstream(slow, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::filesystem::path out = dir / "out";
    std::filesystem::create_directories(out);
    OnTerminal t;
    ASSERT_TRUE(t.start(
        {BIN + "/xmtool", "render", "-j", "1", "-o", out.string(), slow, song_file("panning")}));
    ASSERT_TRUE(wait_for_temporary_files(t, out, 1)) << "the worker did not start\n" << t.output;
    const std::vector<pid_t> workers = children_of(t.pid);
    ASSERT_EQ(workers.size(), 1u);
    kill(workers[0], SIGKILL);
    const int status = t.wait_end();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << t.output;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(t.output.find("1 of 2 songs rendered"), std::string::npos) << t.output;
    EXPECT_NE(t.output.find("failed: " + slow + ": its worker was ended by signal 9"),
              std::string::npos)
        << t.output;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(out))
        left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"panning.wav"});
    std::filesystem::remove_all(dir);
}

// Ctrl-C ends the intro as it ends a console program: by SIGINT, which a shell reports as 130.
TEST(IntroInterrupted, CtrlCEndsItBySigint) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (the suite runs under Xvfb)";
    OnTerminal t;
    ASSERT_TRUE(t.start({BIN + "/vexomarin"}));
    t.read_for(1500); // the window is up and the frames run
    ASSERT_EQ(waitpid(t.pid, nullptr, WNOHANG), 0) << "the intro ended by itself\n" << t.output;
    ASSERT_EQ(write(t.master, "\x03", 1), 1);
    const int status = t.wait_end();
    ASSERT_NE(status, -1) << "the intro went on after a Ctrl-C";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << t.output;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

} // namespace
