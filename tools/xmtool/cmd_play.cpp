// xmtool play: real-time playback through the sound device with a live status line.
#include "tools/xmtool/commands.h"
#include "tools/xmtool/play_display.h"
#include "tools/xmtool/terminal.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>
#include <vexomarin/player.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace vex::xmtool {
namespace {

const std::string PLAY_USAGE =
    std::string(
        "usage: xmtool play [--loop | --no-loop] [--volume LEVEL] [--paused] [--low-latency]\n"
        "                   IN.xm\n"
        "\n"
        "Plays one pass of a module through the sound device (through its last row, up to where\n"
        "it would go back to a row it has played) and ends when that has been heard, or when q\n"
        "is pressed. A status line shows title, order/row, the time heard (against the length of\n"
        "a pass where it is known), the two level meters (-60 to 0 dB) and the volume; under it,\n"
        "where the terminal has the rows, one line per channel: its last note, instrument and a\n"
        "volume bar.\n"
        "\n"
        "  -l, --loop      loop the song until q is pressed\n"
        "  -n, --no-loop   stop when the last row of the last order begins, that row unheard;\n"
        "                  a song that jumps back does not end\n"
        "  --volume LEVEL  master volume 0 (silent) .. 25 (unity, the default), 2 dB steps\n"
        "  --paused        start paused\n"
        "  --low-latency   keys heard within 30 ms: no 0.34 s of sound rendered ahead\n"
        "  -h, --help      this text;  -V, --version  the version\n"
        "\n"
        "keys: space pause/resume, + and - volume, n and p next/previous order (round from the\n"
        "      last to the first and back), h show the keys, q quit\n") +
    cli::EXIT_CODES_HELP;

// Keys for options without a short letter start at 256, past every character value, so they cannot
// meet 'l' or 'n' in the switch below.
constexpr int KEY_VOLUME = 256;
constexpr int KEY_PAUSED = 257;
constexpr int KEY_LOW_LATENCY = 258;

// The signal that ends the program, 0 until one comes: play stops and gives the terminal back
// first, then ends by it.
std::atomic<int> ending_signal{0};
extern "C" void on_signal(int signal) {
    ending_signal.store(signal);
}

using Clock = std::chrono::steady_clock;

// The orders n and p step through, round from the last to the first and back, as the web page's
// keys go. The position heard reaches a jump 0.34 s after it is asked for, so a press counts from
// the order last asked for until then, not from the one heard: five quick presses go five orders
// on.
class OrderSteps {
  public:
    explicit OrderSteps(uint32_t orders) : orders_(orders == 0 ? 1 : orders) {}

    void step(bool next, bool paused) {
        uint32_t from = pending(paused) ? asked_ : music_get_position() >> 16;
        if (from >= orders_) from = 0;
        const uint32_t to =
            next ? (from + 1 == orders_ ? 0 : from + 1) : (from == 0 ? orders_ - 1 : from - 1);
        music_jump_to_order(to);
        asked_ = to;
        asked_at_ = Clock::now();
        waiting_ = true;
    }

  private:
    // A jump not heard yet; one the song left behind unheard (a jump of its own came first)
    // stops counting after a while, but never while paused, when nothing moves.
    bool pending(bool paused) {
        // Waiting ends once the order asked for is the one heard, or, unless paused, more than a
        // second after the last press. The next step then starts from the position heard again.
        if (waiting_ && (music_get_position() >> 16 == asked_ ||
                         (!paused && Clock::now() - asked_at_ > std::chrono::seconds(1))))
            waiting_ = false;
        return waiting_;
    }

    uint32_t orders_;
    // Means something only while waiting_ is true; step sets it together with asked_at_ and
    // waiting_.
    uint32_t asked_ = 0;
    Clock::time_point asked_at_;
    bool waiting_ = false;
};

} // namespace

int cmd_play(int argc, char** argv) {
    cli::CommandLine cl("xmtool play", PLAY_USAGE.c_str(),
                        {{"loop", 'l', false},
                         {"no-loop", 'n', false},
                         {"volume", KEY_VOLUME, true},
                         {"paused", KEY_PAUSED, false},
                         {"low-latency", KEY_LOW_LATENCY, false}});
    if (const auto code = cl.parse(argc, argv)) return *code;
    uint32_t flags = SOURCE_MEMORY;
    uint32_t end_flag = MUSIC_ONE_PASS; // one pass unless --loop or --no-loop
    long volume = 25;
    for (const cli::Given& g : cl.given()) {
        uint64_t level;
        switch (g.key) {
        case 'l':
        case 'n': {
            const uint32_t flag = g.key == 'n' ? MUSIC_NO_LOOP : 0u;
            if (end_flag != MUSIC_ONE_PASS && end_flag != flag)
                return cl.usage_error("--loop and --no-loop exclude each other");
            end_flag = flag;
            break;
        }
        case KEY_PAUSED: flags |= MUSIC_START_PAUSED; break;
        case KEY_LOW_LATENCY: flags |= MUSIC_LOW_LATENCY; break;
        case KEY_VOLUME:
            if (!cl.whole(g, 0, 25, level)) return EXIT_USAGE;
            volume = static_cast<long>(level);
            break;
        }
    }
    flags |= end_flag;
    if (cl.operands().size() != 1)
        return cl.usage_error(cl.operands().empty() ? "no IN.xm given" : "one IN.xm only");
    const char* path = cl.operands()[0];
    if (std::string_view(path) == "-")
        return cl.usage_error("the keys come from standard input: IN.xm is a file, not -");

    std::vector<uint8_t> song;
    std::string error;
    if (!read_file(path, song, error)) {
        std::fprintf(stderr, "xmtool play: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    music_set_volume(static_cast<uint32_t>(volume));
    static const uint8_t nothing = 0; // the player takes a null source as "nothing to play"
    if (!music_start(song.empty() ? &nothing : song.data(), static_cast<uint32_t>(song.size()),
                     flags)) {
        switch (music_last_error_code()) {
        case VEX_ERROR_NO_DEVICE:
            std::fprintf(stderr, "xmtool play: no sound device could be opened\n");
            break;
        case VEX_ERROR_ENDS_AT_ONCE:
            std::fprintf(stderr,
                         "xmtool play: %s did not start: the song is shorter than the player's "
                         "0.34 s buffer\n",
                         path);
            break;
        default:
            std::fprintf(stderr, "xmtool play: %s: not a module this player can load: %s\n", path,
                         music_last_error());
        }
        return EXIT_FAILED;
    }

    // Copied now: the player empties its title when a no-loop song ends on the output thread.
    const std::string title = music_get_title();
    term_catch_ending_signals(on_signal);
    const bool terminal = term_is_terminal(stdout);
    term_keys_begin();
    bool paused = (flags & MUSIC_START_PAUSED) != 0;
    auto next_status = Clock::now();
    const auto status_every = terminal ? std::chrono::milliseconds(100) : std::chrono::seconds(1);
    PlayDisplay display(title, terminal);
    MusicSongInfo info{};
    music_get_song_info(&info);
    OrderSteps steps(info.orders);
    bool device_lost = false;
    while (ending_signal.load() == 0 && music_is_playing()) {
        if ((device_lost = music_device_lost() != 0)) break;
        int key = term_read_key();
        if (key == 'q' || key == 'Q') break;
        if (term_redraw_due()) next_status = Clock::now();
        if (key == 'h' || key == 'H') {
            display.toggle_keys();
            next_status = Clock::now();
        } else if (key == ' ') {
            paused = !paused;
            paused ? music_pause() : music_resume();
        } else if (key == '+' || key == '=') {
            if (volume < 25) music_set_volume(static_cast<uint32_t>(++volume));
        } else if (key == '-') {
            if (volume > 0) music_set_volume(static_cast<uint32_t>(--volume));
        } else if (key == 'n' || key == 'p') {
            steps.step(key == 'n', paused);
        }
        const auto now = Clock::now();
        if (now >= next_status) {
            display.draw(paused, static_cast<uint32_t>(volume));
            next_status = now + status_every;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    music_stop();
    term_keys_end();
    display.finish();
    if (device_lost) {
        std::fprintf(stderr, "xmtool play: the sound device stopped taking sound (its sound server "
                             "ended, or it was removed)\n");
        return EXIT_FAILED;
    }
    if (const int signal = ending_signal.load()) return term_end_by_signal(signal);
    return 0;
}

} // namespace vex::xmtool
