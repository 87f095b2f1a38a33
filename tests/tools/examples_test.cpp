// The handle API's examples run as a user runs them, their output checked against the library's
// own renders of the same small songs: crossfade's start is song A and its end song B, seek lands
// at the row playing at the time asked and renders from there, and callback without a device
// gives the music with the effect over it in the first 50 ms of every second. Every example ends
// on Ctrl-C, SIGINT and SIGTERM.
#include "xmbuild/xm_builder.h"

#include <vexomarin/player.h>

#include "tests/sound/signal_case.h"
#include "tests/support/on_terminal.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t ROW_FRAMES = 5760; // 6 ticks at 125 bpm, 120 ms at 48000
constexpr uint32_t ROW_MS = 120;

// A 16-row pattern per order, each with two sustained square notes of its own pitch, so that
// a shift or a gap in the output shows. One pass of n patterns lasts n x 1.92 s.
std::vector<uint8_t> song(const char* name, uint8_t note, int patterns) {
    vex::XmBuilder b;
    b.name(name).channels(1).speed(6).bpm(125);
    std::vector<uint8_t> orders;
    for (int p = 0; p < patterns; ++p) {
        const auto pitch = static_cast<uint8_t>(note + 3 * p);
        orders.push_back(static_cast<uint8_t>(p));
        b.pattern(16)
            .cell(0, 0, {.note = pitch, .instrument = 1})
            .cell(8, 0, {.note = static_cast<uint8_t>(pitch + 7), .instrument = 1});
    }
    b.order(orders);
    b.instrument().sample(vex::XmSample::square8(64).loop_forward(0, 64));
    return b.build();
}

// The whole of one pass at rate, as interleaved floats.
std::vector<float> render(const std::vector<uint8_t>& bytes, uint32_t rate) {
    VexSong* s = nullptr;
    VexPlayer* p = nullptr;
    std::vector<float> out;
    if (vex_song_load(bytes.data(), bytes.size(), &s) != VEX_OK ||
        vex_player_create(s, rate, VEX_PLAY_ONE_PASS, &p) != VEX_OK) {
        ADD_FAILURE() << "the fixture does not play";
        vex_song_free(s);
        return out;
    }
    float chunk[2 * 1000];
    while (size_t n = vex_player_render_f32(p, chunk, 1000))
        out.insert(out.end(), chunk, chunk + 2 * n);
    vex_player_free(p);
    vex_song_free(s);
    return out;
}

// The first frame from `from` at which out and want differ by more than tolerance, or -1.
long first_difference(const std::vector<float>& out, size_t from, const std::vector<float>& want,
                      size_t want_from, size_t frames, float tolerance = 0) {
    for (size_t i = 0; i < 2 * frames; ++i)
        if (std::fabs(out[2 * from + i] - want[2 * want_from + i]) > tolerance)
            return static_cast<long>(i / 2);
    return -1;
}

class Examples : public vex::test::ScratchDirTest {
  protected:
    Examples() : ScratchDirTest("vex_examples_") {}

    // Runs example_NAME with the arguments; its exit code (-1 when it did not exit), with its
    // standard output in *out.
    int run(const std::string& example, const std::string& args, std::string* out = nullptr) {
        const std::string command = std::string(VEX_BIN_DIR) + "/example_" + example + " " + args +
                                    " >" + path("stdout") + " 2>" + path("stderr");
        const int raw = std::system(command.c_str());
        if (out) *out = text("stdout");
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    std::string text(const std::string& name) const {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::vector<float> floats(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.size() % (2 * sizeof(float)), 0u) << "not whole stereo frames";
        std::vector<float> out(bytes.size() / sizeof(float));
        if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }
};

TEST_F(Examples, CommandLines) {
    const std::string song_path = write("song.xm", song("song", 49, 1));
    const struct {
        const char* example;
        std::string args;
        int code;
    } cases[] = {
        {"callback", "--help", 0},
        {"callback", "", 2},
        {"callback", "--frames 10 " + song_path, 2}, // --frames without --out
        {"callback", "--seconds x " + song_path, 2},
        {"callback", "--frames 10 --out " + path("o.raw") + " " + path("none.xm"), 1},
        {"crossfade", "--help", 0},
        {"crossfade", song_path + " " + song_path, 2},
        {"crossfade", "--at -1 " + song_path + " " + song_path + " -", 2},
        {"crossfade", song_path + " " + path("none.xm") + " -", 1},
        {"crossfade", song_path + " " + song_path + " " + path("no/such/dir.raw"), 1},
        {"seek", "--help", 0},
        {"seek", song_path, 2},
        {"seek", song_path + " soon", 2},
        {"seek", path("none.xm") + " 1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.example) + " " + c.args);
        std::string out;
        EXPECT_EQ(run(c.example, c.args, &out), c.code) << text("stderr");
        if (c.code == 0) {
            EXPECT_NE(out.find("usage: "), std::string::npos) << out;
        }
    }
}

TEST_F(Examples, CrossfadeStartsAsAAndEndsAsB) {
    const std::vector<uint8_t> a = song("first", 49, 2), b = song("second", 61, 3);
    const std::string a_path = write("a.xm", a), b_path = write("b.xm", b);
    const std::vector<float> want_a = render(a, 48000), want_b = render(b, 48000);
    const size_t a_frames = want_a.size() / 2, b_frames = want_b.size() / 2;
    constexpr size_t FADE = 2 * 48000;
    ASSERT_GT(a_frames, FADE);
    ASSERT_GT(b_frames, FADE);

    const struct {
        const char* option;
        size_t start;
    } cases[] = {
        {"", a_frames - FADE}, // by default B comes in over A's last two seconds
        {"--at 1", 48000},
        {"--at 60", a_frames}, // after A's end: B fades in from silence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_EQ(run("crossfade",
                      std::string(c.option) + " " + a_path + " " + b_path + " " + path("out.raw")),
                  0)
            << text("stderr");
        const std::vector<float> out = floats("out.raw");
        ASSERT_EQ(out.size() / 2, c.start + b_frames);
        EXPECT_EQ(first_difference(out, 0, want_a, 0, c.start), -1) << "before the fade";
        EXPECT_EQ(first_difference(out, c.start + FADE, want_b, FADE, b_frames - FADE), -1)
            << "after the fade";
        std::vector<float> fade(2 * FADE);
        for (size_t i = 0; i < 2 * FADE; ++i) {
            const float from_a = 2 * c.start + i < want_a.size() ? want_a[2 * c.start + i] : 0;
            const float gain = static_cast<float>(i / 2) / FADE;
            fade[i] = from_a * (1 - gain) + want_b[i] * gain;
        }
        EXPECT_EQ(first_difference(out, c.start, fade, 0, FADE, 1e-6f), -1) << "in the fade";
    }
}

TEST_F(Examples, SeekLandsAtTheRowPlayingAndRendersFromThere) {
    const std::vector<uint8_t> bytes = song("seek", 49, 2); // 32 rows, 3.84 s
    const std::string song_path = write("song.xm", bytes);
    const std::vector<float> whole = render(bytes, 48000);
    const struct {
        const char* time;
        uint32_t row; // of the whole song
    } cases[] = {{"0", 0}, {"1", 8}, {"1.919", 15}, {"1.92", 16}, {"3.8", 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        std::string out;
        ASSERT_EQ(
            run("seek", "--seconds 1 " + song_path + " " + c.time + " " + path("out.raw"), &out), 0)
            << text("stderr");
        const unsigned asked = static_cast<unsigned>(std::lround(std::atof(c.time) * 1000));
        std::ostringstream want;
        want << "asked " << asked << " ms, landed at " << c.row * ROW_MS << " ms: order "
             << c.row / 16 << ", row " << c.row % 16 << "\n";
        EXPECT_EQ(out, want.str());
        // A second from the landing row, or up to the end of the song.
        const size_t from = size_t{c.row} * ROW_FRAMES;
        const size_t frames = std::min<size_t>(48000, whole.size() / 2 - from);
        const std::vector<float> rendered = floats("out.raw");
        ASSERT_EQ(rendered.size() / 2, frames);
        EXPECT_EQ(first_difference(rendered, 0, whole, from, frames), -1);
    }

    std::string out;
    ASSERT_EQ(run("seek", song_path + " 10 " + path("out.raw"), &out), 0) << text("stderr");
    EXPECT_EQ(out, "asked 10000 ms, the song ends at " + std::to_string(32 * ROW_MS) + " ms\n");
    EXPECT_TRUE(floats("out.raw").empty());
}

TEST_F(Examples, CallbackWithoutADeviceMixesTheEffectOverTheMusic) {
    constexpr size_t RATE = 44100, CHUNK = 512;
    const std::vector<uint8_t> bytes = song("callback", 49, 2); // 3.84 s
    const std::string song_path = write("song.xm", bytes);
    std::vector<float> music = render(bytes, RATE);
    const size_t music_frames = music.size() / 2;
    ASSERT_GT(music_frames, 2 * RATE + 100);

    // Fewer frames than the song has, and more: it stops with the song, within a callback.
    for (const size_t frames : {2 * RATE + 100, 10 * RATE}) {
        SCOPED_TRACE(frames);
        ASSERT_EQ(run("callback", "--frames " + std::to_string(frames) + " --out " +
                                      path("out.raw") + " " + song_path),
                  0)
            << text("stderr");
        const std::vector<float> out = floats("out.raw");
        const size_t got = out.size() / 2;
        if (frames < music_frames) {
            EXPECT_EQ(got, frames);
        } else {
            EXPECT_GE(got, music_frames);
            EXPECT_LT(got, music_frames + CHUNK);
        }
        // What is not music is the effect: in the first 50 ms of every second and nowhere else.
        music.resize(std::max(music.size(), out.size()), 0.0f); // silence after the song
        size_t window_frames = 0, effect_frames = 0, stray_frames = 0;
        for (size_t f = 0; f < got; ++f) {
            const bool effect = out[2 * f] != music[2 * f] || out[2 * f + 1] != music[2 * f + 1];
            const bool in_window = f % RATE < RATE / 20;
            window_frames += in_window;
            (in_window ? effect_frames : stray_frames) += effect;
        }
        EXPECT_GT(effect_frames, window_frames * 9 / 10) << "the effect is missing";
        EXPECT_EQ(stray_frames, 0u) << "the music is not as rendered";
    }
}

// Each example, playing or writing, ends on a signal as any program does: by that signal, at
// once. Those that play do so on SDL's dummy driver (callback took SDL's handlers, which turned
// the signal into a quit event it never read, and played on); those that render write into a
// pipe that is not read, where they wait.
class ExamplesEnd : public Examples, public ::testing::WithParamInterface<vex::test::SignalCase> {};

TEST_P(ExamplesEnd, ByTheSignalWhilePlayingOrWriting) {
    const std::string long_song = write("long.xm", song("long", 49, 40)); // 77 s
    const std::string fifo = path("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* example;
        std::vector<std::string> args;
        const char* shown; // once playing; nullptr: once it has filled the pipe
    } cases[] = {
        {"play", {"--loop", long_song}, "order"},
        {"sync", {long_song}, "channel 1"},
        {"callback", {long_song}, "playing"},
        {"callback", {"--frames", "100000000", "--out", fifo, long_song}, nullptr},
        {"crossfade", {long_song, long_song, fifo}, nullptr},
        {"seek", {"--seconds", "60", long_song, "1", fifo}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.example + (" " + c.args[0]));
        // Opened first, so that the example's open for writing does not wait for a reader.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        vex::test::OnTerminal t;
        std::vector<std::string> argv = {std::string(VEX_BIN_DIR) + "/example_" + c.example};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(t.start(argv));
        if (c.shown) {
            ASSERT_TRUE(t.read_for(5000, c.shown)) << t.output;
        } else {
            pollfd p{reader, POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 5000), 1) << "nothing written\n" << t.output;
        }
        if (GetParam().signal)
            kill(t.pid, GetParam().signal);
        else
            ASSERT_EQ(::write(t.master, "\x03", 1), 1);
        // Far sooner than the song's end, which would end it otherwise.
        const int status = t.wait_end(5000);
        close(reader);
        ASSERT_NE(status, -1) << "it went on after the signal\n" << t.output;
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << t.output;
        EXPECT_EQ(WTERMSIG(status), GetParam().signal ? GetParam().signal : SIGINT);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ExamplesEnd, ::testing::ValuesIn(vex::test::ENDING_SIGNALS),
                         vex::test::signal_case_name);

} // namespace
