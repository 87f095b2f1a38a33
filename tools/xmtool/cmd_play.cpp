// xmtool play: real-time playback through the sound device with a live status line.
#include "tools/xmtool/commands.h"
#include "tools/xmtool/play_display.h"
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
    "usage: xmtool play [--no-loop] [--volume LEVEL] [--paused] IN.xm\n"
    "\n"
    "Plays a module through the sound device until q is pressed (or, with --no-loop, until the\n"
    "song ends). A status line shows title, order/row, the time heard (against the length of a\n"
    "pass where it is known), the two level meters and the volume; under it, where the terminal\n"
    "has the rows, one line per channel: its last note, instrument and a volume bar.\n"
    "\n"
    "  --no-loop       stop at the end of the song (exit code 0) instead of looping\n"
    "  --volume LEVEL  master volume 0 (silent) .. 25 (unity, the default), 2 dB steps\n"
    "  --paused        start paused\n"
    "\n"
    "keys: space pause/resume, + and - volume, n and p next/previous order, h show the keys,\n"
    "      q quit\n"
    "exit codes: 0 done, 1 the song could not be read or started, 2 bad arguments,\n"
    "            130 interrupted\n";

std::atomic<bool> interrupted{false};
void on_signal(int) {
    interrupted.store(true);
}

} // namespace

int cmd_play(int argc, char** argv) {
    uint32_t flags = SOURCE_MEMORY;
    long volume = 25;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (is_help(a)) {
            std::fputs(PLAY_USAGE, stdout);
            return 0;
        } else if (std::strcmp(a, "--no-loop") == 0) {
            flags |= MUSIC_NO_LOOP;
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
    PlayDisplay display(title, terminal);
    while (!interrupted.load() && music_is_playing()) {
        int key = term_read_key();
        if (key == 'q' || key == 'Q') break;
        if (key == 'h' || key == 'H') {
            display.toggle_keys();
            next_status = std::chrono::steady_clock::now();
        } else if (key == ' ') {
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
            display.draw(paused, static_cast<uint32_t>(volume));
            next_status = now + status_every;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    music_stop();
    term_keys_end();
    display.finish();
    if (interrupted.load()) code = 130;
    return code;
}

} // namespace vex::xmtool
