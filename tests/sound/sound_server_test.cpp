// Playback through a real sound server: what a private PulseAudio server's null sink heard must be
// the offline render, block for block, bit for bit, from the first sound on. The Linux build
// plays through SDL's pulseaudio driver, the Windows build under Wine through waveOut, which Wine
// hands to the same server.
#include "intro/assets/song/song.h"
#include "player/device/still_watch.h"
#include "player/playback/state.h"
#include "tests/songs/songs.h"
#include "tests/sound/signal_case.h"
#include "tests/support/on_terminal.h"
#include "tests/support/sound_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using vex::test::BlocksHeard;
using vex::test::SoundServer;

const std::string BIN = VEX_BIN_DIR;
const std::string WINDOWS_BIN = VEX_WINDOWS_BIN_DIR;

enum class Build { linux_sdl, windows_wine };

std::string build_name(Build b) {
    return b == Build::linux_sdl ? "Linux" : "Wine";
}

// The program of a build, or why it cannot run here.
bool program(Build build, const std::string& name, std::vector<std::string>& argv,
             std::string& why) {
    if (build == Build::linux_sdl) {
        argv = {BIN + "/" + name};
        return true;
    }
    const std::string exe = WINDOWS_BIN + "/" + name + ".exe";
    if (access(exe.c_str(), R_OK) != 0) {
        why = exe + " is not built (scripts/mingw builds it)";
        return false;
    }
    if (vex::test::run({"wine", "--version"}) != 0) {
        why = "wine is not installed (scripts/deps.sh mingw)";
        return false;
    }
    argv = {"wine", exe};
    return true;
}

std::vector<std::string> build_env(Build build, const SoundServer& server) {
    std::vector<std::string> env = server.env();
    if (build == Build::windows_wine) {
        env.push_back(std::string("WINEPREFIX=") + VEX_WINEPREFIX);
        env.push_back("WINEDEBUG=-all");
        env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    }
    return env;
}

// A path as the build's programs name it: Wine reaches the Linux file system as drive Z.
std::string path_for(Build build, const std::string& path) {
    return build == Build::windows_wine ? "Z:" + path : path;
}

// Silence the server inserts (an underrun: the device's audio thread was late) is a dropout a
// listener hears. The Linux build has none on an idle machine. Under Wine, waveOut's sound
// reaches the server through Wine's own threads, at normal priority and with little buffered
// there, which the program cannot reach: a stretch of silence now and then (one in about six
// runs here, mid-song) is reported, not failed. bench_dropouts counts them, idle and loaded.
void report(const char* what, Build build, const BlocksHeard& r) {
    std::cout << what << " (" << build_name(build) << "): " << r.summary << std::endl;
    ::testing::Test::RecordProperty("blocks_heard", std::to_string(r.heard));
    ::testing::Test::RecordProperty("blocks_rendered", std::to_string(r.rendered));
    ::testing::Test::RecordProperty("silence_inserted_frames", std::to_string(r.gap_frames));
}

// A repository song, written into the server's directory.
std::string song_file(const SoundServer& server, const char* name) {
    const std::string path = vex::songs::save(vex::songs::named(name), server.dir());
    if (path.empty()) ADD_FAILURE() << "cannot write the song " << name << " into " << server.dir();
    return path;
}

struct SongCase {
    const char* song; // of the repository's (tests/songs)
    const char* kind;
    std::vector<std::string> mode; // the same options for render and play
    std::vector<std::string> play_only = {};
};

class PlayedSong : public ::testing::TestWithParam<std::tuple<Build, SongCase>> {};

// `xmtool play` heard through the sink equals `xmtool render` of the same stream, one pass (the
// default) or --no-loop, to its last block: the queued tail plays out before the device closes.
TEST_P(PlayedSong, IsHeardAsRendered) {
    const auto [build, song] = GetParam();
    std::vector<std::string> play;
    std::string why;
    if (!program(build, "xmtool", play, why)) GTEST_SKIP() << why;
    SoundServer server;
    if (!server.running()) GTEST_SKIP() << server.error();
    const std::string path = song_file(server, song.song);

    const std::string render = server.dir() + "/render.raw";
    std::vector<std::string> render_argv = {BIN + "/xmtool", "render"};
    render_argv.insert(render_argv.end(), song.mode.begin(), song.mode.end());
    render_argv.insert(render_argv.end(), {path, render});
    ASSERT_EQ(vex::test::run(render_argv), 0);
    ASSERT_TRUE(server.start_recording(server.dir() + "/heard.raw"));
    play.push_back("play");
    play.insert(play.end(), song.mode.begin(), song.mode.end());
    play.insert(play.end(), song.play_only.begin(), song.play_only.end());
    play.push_back(path_for(build, path));
    const std::string err = server.dir() + "/play.err";
    const int status = vex::test::run(play, build_env(build, server), 90000, "/dev/null", err);
    // The monitor records what the sink played some milliseconds later: until it holds as much
    // from the first sound on as the render (a tail cut short never comes), at most 10 s.
    const size_t rendered_sound = vex::test::sound_bytes(vex::test::read_file(render));
    const std::string heard_path = server.dir() + "/heard.raw";
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < end &&
         vex::test::sound_bytes(vex::test::read_file(heard_path)) < rendered_sound;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto heard = server.stop_recording();
    const auto errors = vex::test::read_file(err);
    ASSERT_EQ(status, 0) << std::string(errors.begin(), errors.end());

    const BlocksHeard r = vex::test::compare_blocks(vex::test::read_file(render), heard);
    report(song.song, build, r);
    ASSERT_GT(r.rendered, 0u);
    EXPECT_EQ(r.heard, r.rendered) << r.summary;
    if (build == Build::linux_sdl) {
        EXPECT_EQ(r.gaps, 0u) << r.summary;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Songs, PlayedSong,
    ::testing::Combine(
        ::testing::Values(Build::linux_sdl, Build::windows_wine),
        ::testing::Values(SongCase{"panning", "panning", {}}, SongCase{"pitch", "modulation", {}},
                          SongCase{"backward", "reversed samples no loop", {"--no-loop"}},
                          SongCase{"panning", "low latency", {}, {"--low-latency"}})),
    [](const auto& info) {
        std::string name = build_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).kind;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The signals a process catches, from /proc: bit n - 1 for signal n.
uint64_t caught_signals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return ~uint64_t{0};
}

using vex::test::SignalCase;

class LibraryPlayer : public ::testing::TestWithParam<SignalCase> {};

// The library leaves the application's signals alone while it plays on a real server: a program
// that sets none of its own ends by the first Ctrl-C or kill, as any program does.
TEST_P(LibraryPlayer, LeavesTheSignalsToTheProgram) {
    SoundServer server;
    if (!server.running()) GTEST_SKIP() << server.error();
    const std::string song = song_file(server, "panning");
    vex::test::OnTerminal t;
    ASSERT_TRUE(t.start({BIN + "/example_play", "--loop", song}, server.env()));
    ASSERT_TRUE(t.read_for(10000, "order")) << t.output; // the song plays
    constexpr uint64_t ENDING =
        1u << (SIGINT - 1) | 1u << (SIGTERM - 1) | 1u << (SIGHUP - 1) | 1u << (SIGQUIT - 1);
    EXPECT_EQ(caught_signals(t.pid) & ENDING, 0u);
    if (GetParam().signal)
        kill(t.pid, GetParam().signal);
    else
        ASSERT_EQ(write(t.master, "\x03", 1), 1);
    const int status = t.wait_end();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << t.output;
    EXPECT_EQ(WTERMSIG(status), GetParam().signal ? GetParam().signal : SIGINT);
}

INSTANTIATE_TEST_SUITE_P(Signals, LibraryPlayer, ::testing::ValuesIn(vex::test::ENDING_SIGNALS),
                         vex::test::signal_case_name);

// `xmtool play` as its user runs it: the Linux build on a terminal of the test's own, the
// Windows build under Wine with its output in a file (Wine's console draws on a terminal a
// character at a time between cursor moves, where no text can be looked for).
class PlayRun {
  public:
    PlayRun(Build build, const SoundServer& server) : build_(build), out_(server.dir() + "/out") {}
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        return build_ == Build::linux_sdl ? terminal_.start(argv, env)
                                          : child_.start(argv, env, out_, out_);
    }
    // Waits at most ms for text to appear.
    bool wait_for(const std::string& text, int ms) {
        if (build_ == Build::linux_sdl) return terminal_.read_for(ms, text);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (output().find(text) == std::string::npos)
            if (std::chrono::steady_clock::now() >= end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }
    bool running() {
        wait_for("", 0);
        return waitpid(pid(), nullptr, WNOHANG) != pid();
    }
    int end(int timeout_ms) {
        return build_ == Build::linux_sdl ? terminal_.wait_end(timeout_ms)
                                          : child_.wait(timeout_ms);
    }
    std::string output() {
        if (build_ == Build::linux_sdl) return terminal_.output;
        const auto text = vex::test::read_file(out_);
        return {text.begin(), text.end()};
    }
    // The terminal's modes as the program found them (only the Linux build has a terminal).
    void expect_terminal_as_before() {
        if (build_ != Build::linux_sdl) return;
        termios after{};
        ASSERT_EQ(tcgetattr(terminal_.master, &after), 0);
        EXPECT_EQ(after.c_lflag, terminal_.before.c_lflag);
    }

  private:
    pid_t pid() const { return build_ == Build::linux_sdl ? terminal_.pid : child_.pid; }
    Build build_;
    std::string out_;
    vex::test::OnTerminal terminal_;
    vex::test::Child child_;
};

// The server ends under `xmtool play`: the device takes no more sound, and play says so, gives
// the terminal back as it was and ends with 1 instead of standing still in silence. waveOut
// tells a lost device only by a position that stands still; a paused song's device plays on
// (silence), so a pause longer than a still position may last is no loss.
struct ServerEnd {
    const char* name;
    bool paused;
};

class PlayWithoutItsServer : public ::testing::TestWithParam<std::tuple<Build, ServerEnd>> {};

TEST_P(PlayWithoutItsServer, SaysSoAndEndsWith1) {
    const auto [build, end] = GetParam();
    std::vector<std::string> play;
    std::string why;
    if (!program(build, "xmtool", play, why)) GTEST_SKIP() << why;
    SoundServer server;
    if (!server.running()) GTEST_SKIP() << server.error();
    const std::string song = song_file(server, "panning");
    play.insert(play.end(), {"play", "--loop"});
    if (end.paused) play.push_back("--paused");
    play.push_back(path_for(build, song));
    PlayRun run(build, server);
    ASSERT_TRUE(run.start(play, build_env(build, server)));
    // Wine's first start of a program takes a few seconds.
    ASSERT_TRUE(run.wait_for(end.paused ? "paused" : "order", 30000)) << run.output();
    if (end.paused) {
        const auto still = std::chrono::nanoseconds(vex::dev_still_limit_ns(vex::OUT_RING_BYTES));
        std::this_thread::sleep_for(still + std::chrono::milliseconds(500));
        ASSERT_TRUE(run.running()) << run.output();
    }
    server.kill_server();
    const int status = run.end(20000);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << run.output();
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(run.output().find("the sound device stopped taking sound"), std::string::npos)
        << run.output();
    run.expect_terminal_as_before();
}

INSTANTIATE_TEST_SUITE_P(
    Builds, PlayWithoutItsServer,
    ::testing::Combine(::testing::Values(Build::linux_sdl, Build::windows_wine),
                       ::testing::Values(ServerEnd{"playing", false}, ServerEnd{"paused", true})),
    [](const auto& info) {
        return build_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

class Intro : public ::testing::TestWithParam<Build> {};

// The intro never stops its music: its first 20 seconds are the song's looping render.
TEST_P(Intro, FirstTwentySecondsAreTheSongsLoopingRender) {
    const Build build = GetParam();
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (scripts/sound runs under Xvfb)";
    std::vector<std::string> intro;
    std::string why;
    if (!program(build, "vexomarin", intro, why)) GTEST_SKIP() << why;
    SoundServer server;
    if (!server.running()) GTEST_SKIP() << server.error();

    const std::string song = server.dir() + "/intro.xm", render = server.dir() + "/render.raw";
    std::ofstream(song, std::ios::binary)
        .write(reinterpret_cast<const char*>(vex::intro_song), vex::intro_song_size);
    ASSERT_EQ(
        vex::test::run({BIN + "/xmtool", "render", "--loop", "--seconds", "20", song, render}), 0);
    ASSERT_TRUE(server.start_recording(server.dir() + "/heard.raw"));
    vex::test::Child child;
    const std::string err = server.dir() + "/intro.err";
    ASSERT_TRUE(child.start(intro, build_env(build, server), "/dev/null", err));
    // 20 s from the first sound on; Wine's first window takes a few seconds of its own.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end &&
           vex::test::sound_bytes(vex::test::read_file(server.dir() + "/heard.raw")) <
               (20 + 1) * 48000 * 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto heard = server.stop_recording();
    child.stop(SIGTERM);

    const BlocksHeard r = vex::test::compare_blocks(vex::test::read_file(render), heard);
    report("the intro", build, r);
    const auto errors = vex::test::read_file(err);
    EXPECT_EQ(r.heard, r.rendered) << r.summary << "\n"
                                   << std::string(errors.begin(), errors.end());
}

INSTANTIATE_TEST_SUITE_P(Builds, Intro, ::testing::Values(Build::linux_sdl, Build::windows_wine),
                         [](const auto& info) { return build_name(info.param); });

} // namespace
