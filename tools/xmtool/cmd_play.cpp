// xmtool play: real-time playback through the sound device with a live status line.
#include "tools/xmtool/commands.h"
#include "tools/xmtool/terminal.h"

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace vex::xmtool {
namespace {

constexpr const char* PLAY_USAGE =
    "usage: xmtool play [--loop | --no-loop] [--volume LEVEL] [--paused] IN.xm\n"
    "\n"
    "Plays one pass of a module through the sound device (through its last row, up to where it\n"
    "would go back to a row it has played) and ends when that has been heard, or when q is\n"
    "pressed. A status line shows title, order/row, play time and the two level meters.\n"
    "\n"
    "  --loop          loop the song until q is pressed\n"
    "  --no-loop       stop when the last row of the last order begins, that row unheard;\n"
    "                  a song that jumps back does not end\n"
    "  --volume LEVEL  master volume 0 (silent) .. 25 (unity, the default), 2 dB steps\n"
    "  --paused        start paused\n"
    "\n"
    "keys: space pause/resume, + and - volume, n and p next/previous order, q quit\n"
    "exit codes: 0 done, 1 the song could not be read or started, 2 bad arguments,\n"
    "            130 interrupted\n";

std::atomic<bool> interrupted{false};
void on_signal(int) {
    interrupted.store(true);
}

// A meter of `width` cells for a level 0..32767.
std::string meter(uint32_t level, int width) {
    int filled = static_cast<int>(level * static_cast<uint32_t>(width) / 32768u);
    return std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(width - filled), '.');
}

void print_status(const std::string& title, bool terminal, bool paused, uint32_t volume) {
    const uint32_t pos = music_get_position();
    const uint32_t levels = music_get_levels();
    const uint32_t ms = music_get_play_time();
    std::fprintf(stdout, "%s%-20s  order %3u row %3u  %02u:%02u.%u  L %s R %s  vol %2u%s%s",
                 terminal ? "\r" : "", title.c_str(), pos >> 16, pos & 0xFFFF, ms / 60000,
                 ms / 1000 % 60, ms / 100 % 10, meter(levels >> 16, 12).c_str(),
                 meter(levels & 0xFFFF, 12).c_str(), volume, paused ? "  [paused]" : "",
                 terminal ? "\033[K" : "\n");
    std::fflush(stdout);
}

} // namespace

int cmd_play(int argc, char** argv) {
    uint32_t flags = SOURCE_MEMORY;
    uint32_t end_flag = MUSIC_ONE_PASS;
    long volume = 25;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (is_help(a)) {
            std::fputs(PLAY_USAGE, stdout);
            return 0;
        } else if (std::strcmp(a, "--no-loop") == 0 || std::strcmp(a, "--loop") == 0) {
            const uint32_t flag = a[2] == 'n' ? MUSIC_NO_LOOP : 0u;
            if (end_flag != MUSIC_ONE_PASS && end_flag != flag) {
                std::fprintf(stderr, "xmtool play: --loop and --no-loop exclude each other\n\n%s",
                             PLAY_USAGE);
                return EXIT_USAGE;
            }
            end_flag = flag;
        } else if (std::strcmp(a, "--paused") == 0) {
            flags |= MUSIC_START_PAUSED;
        } else if (std::strcmp(a, "--volume") == 0 && i + 1 < argc) {
            char* end = nullptr;
            volume = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || volume < 0 || volume > 25) {
                std::fprintf(stderr, "xmtool play: --volume takes a level from 0 to 25\n");
                return EXIT_USAGE;
            }
        } else if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "xmtool play: unknown option '%s'\n\n%s", a, PLAY_USAGE);
            return EXIT_USAGE;
        } else if (!path) {
            path = a;
        } else {
            std::fprintf(stderr, "xmtool play: more than one file given\n\n%s", PLAY_USAGE);
            return EXIT_USAGE;
        }
    }
    if (!path) {
        std::fprintf(stderr, "xmtool play: no file given\n\n%s", PLAY_USAGE);
        return EXIT_USAGE;
    }

    std::vector<uint8_t> song;
    std::string error;
    if (!read_file(path, song, error)) {
        std::fprintf(stderr, "xmtool play: cannot read %s\n", error.c_str());
        return EXIT_FAILED;
    }
    flags |= end_flag;
    music_set_volume(static_cast<uint32_t>(volume));
    static const uint8_t nothing = 0; // the player takes a null source as "nothing to play"
    if (!music_start(song.empty() ? &nothing : song.data(), static_cast<uint32_t>(song.size()),
                     flags)) {
        const std::string why = music_last_error();
        if (why == "no sound device")
            std::fprintf(stderr, "xmtool play: no sound device could be opened\n");
        else if (why == "the song ends within the first 0.34 s")
            std::fprintf(stderr,
                         "xmtool play: %s did not start: the song is shorter than the player's "
                         "0.34 s buffer\n",
                         path);
        else
            std::fprintf(stderr, "xmtool play: %s is not a module this player can load\n", path);
        return EXIT_FAILED;
    }

    // Copied now: the player empties its title when a no-loop song ends on the output thread.
    const std::string title = music_get_title();
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    const bool terminal = term_is_terminal(stdout);
    term_keys_begin();
    bool paused = (flags & MUSIC_START_PAUSED) != 0;
    auto next_status = std::chrono::steady_clock::now();
    const auto status_every = terminal ? std::chrono::milliseconds(100) : std::chrono::seconds(1);
    int code = 0;
    bool played = false; // the play time has moved: its return to 0 is the end of the song
    while (!interrupted.load()) {
        const uint32_t play_time = music_get_play_time();
        if (play_time != 0)
            played = true;
        else if (played)
            break; // the song has ended and its last sound has been heard
        int key = term_read_key();
        if (key == 'q' || key == 'Q') break;
        if (key == ' ') {
            paused = !paused;
            paused ? music_pause() : music_resume();
        } else if (key == '+' || key == '=') {
            if (volume < 25) music_set_volume(static_cast<uint32_t>(++volume));
        } else if (key == '-') {
            if (volume > 0) music_set_volume(static_cast<uint32_t>(--volume));
        } else if (key == 'n' || key == 'p') {
            const uint32_t order = music_get_position() >> 16;
            music_jump_to_order(key == 'n' ? order + 1 : (order == 0 ? 0 : order - 1));
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_status) {
            print_status(title, terminal, paused, static_cast<uint32_t>(volume));
            next_status = now + status_every;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    music_stop();
    term_keys_end();
    if (terminal) std::fputc('\n', stdout);
    if (interrupted.load()) code = 130;
    return code;
}

} // namespace vex::xmtool
