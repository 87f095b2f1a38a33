// Dropouts on the card-like sink, idle and with every core busy: one pass of a song played by
// `xmtool play` (Linux; and with --low-latency), `xmtool.exe play` under Wine, and xmp, each
// through a fresh private PulseAudio server whose monitor is recorded and followed against the
// program's own offline render (xmtool render; xmp's file driver) block by block. A dropout is
// silence the server inserted where the render has sound. A loaded machine is a measurement, not
// a test: scripts/sound tests the idle case.
//
// Usage: bench_dropouts [--runs N] [--idle-only | --loaded-only] [SONG.xm]   (stereo.xm of the
// corpus by default; three runs each)
#include "tests/support/sound_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vex::test::SoundServer;

const std::string BIN = VEX_BIN_DIR;
const std::string WINDOWS_BIN = VEX_WINDOWS_BIN_DIR;

// How to run one player: `play` and `render` hold the command up to the file arguments, which
// play_once and main append; `env` is added for playing, not for rendering.
struct Program {
    const char* name;
    std::vector<std::string> play;   // the song's path follows
    std::vector<std::string> render; // IN OUT follow
    std::vector<std::string> env;
    bool wine = false;
};

// `ran` stays false when the server, the recording or the program fails, so main can tell a failed
// run from one with zero dropouts.
struct Outcome {
    bool ran = false;
    size_t heard = 0, rendered = 0, gaps = 0, gap_frames = 0;
};

// Plays the song once through a server of its own and counts the gaps against `render`, the file
// main made earlier with the same program. The server lives as long as this call, so runs share no
// sink state.
Outcome play_once(const Program& p, const std::string& song, const std::string& render) {
    Outcome o;
    SoundServer server;
    if (!server.running()) {
        std::fprintf(stderr, "no server: %s\n", server.error().c_str());
        return o;
    }
    std::vector<std::string> env = server.env();
    env.insert(env.end(), p.env.begin(), p.env.end());
    std::vector<std::string> argv = p.play;
    // Wine's drive Z: maps to the Unix root by default: /tmp/a.xm is passed as Z:/tmp/a.xm.
    argv.push_back(p.wine ? "Z:" + song : song);
    // Recording has to start before the program does, or the song's first blocks could be missing
    // from it.
    if (!server.start_recording(server.dir() + "/heard.raw")) return o;
    const int status = vex::test::run(argv, env, 120000);
    // Sound may still be on its way through the server when the program exits; recording on for
    // 300 ms catches that tail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto heard = server.stop_recording();
    if (status != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", p.name, status);
        return o;
    }
    const auto r = vex::test::compare_blocks(vex::test::read_file(render), heard);
    o = {true, r.heard, r.rendered, r.gaps, r.gap_frames};
    return o;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    bool idle = true, loaded = true;
    std::string song = std::string(VEX_CORPUS_DIR) + "/stereo.xm";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--idle-only"))
            loaded = false;
        else if (!std::strcmp(argv[i], "--loaded-only"))
            idle = false;
        else
            song = argv[i];
    }
    if (access(song.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "bench_dropouts: cannot read %s\n", song.c_str());
        return 1;
    }
    // WINEDEBUG=-all silences Wine's debug output. The override disables mscoree and mshtml, which
    // keeps a new prefix from asking to install Mono or Gecko.
    const std::string wine_env[] = {"WINEPREFIX=" + std::string(VEX_WINEPREFIX), "WINEDEBUG=-all",
                                    "WINEDLLOVERRIDES=mscoree,mshtml="};
    std::vector<Program> programs = {
        {"xmtool play", {BIN + "/xmtool", "play"}, {BIN + "/xmtool", "render"}, {}},
        {"xmtool play --low-latency",
         {BIN + "/xmtool", "play", "--low-latency"},
         {BIN + "/xmtool", "render"},
         {}},
    };
    // The file test comes first, so wine is not launched when there is no Windows build to play.
    if (access((WINDOWS_BIN + "/xmtool.exe").c_str(), R_OK) == 0 &&
        vex::test::run({"wine", "--version"}) == 0) {
        const std::vector<std::string> env(std::begin(wine_env), std::end(wine_env));
        programs.push_back({"xmtool.exe play (Wine)",
                            {"wine", WINDOWS_BIN + "/xmtool.exe", "play"},
                            {BIN + "/xmtool", "render"},
                            env,
                            true});
        // A copy, so that the entry before keeps the default latency. PULSE_LATENCY_MSEC overrides
        // the latency a PulseAudio client asks for, here with 60 ms.
        std::vector<std::string> env60 = env;
        env60.push_back("PULSE_LATENCY_MSEC=60");
        programs.push_back({"xmtool.exe play (Wine, PULSE_LATENCY_MSEC=60)",
                            {"wine", WINDOWS_BIN + "/xmtool.exe", "play"},
                            {BIN + "/xmtool", "render"},
                            env60,
                            true});
    } else {
        std::printf(
            "(no Wine or no build-mingw32/bin/xmtool.exe: the Windows build is left out)\n");
    }
    if (vex::test::run({"xmp", "--version"}) == 0)
        programs.push_back({"xmp",
                            {"xmp", "--norc", "--nocmd", "-q", "-f", "48000", "-d", "pulseaudio"},
                            {"xmp", "--norc", "--nocmd", "-q", "-f", "48000", "-d", "file", "-o"},
                            {}});
    else
        std::printf("(xmp is not installed: left out)\n");

    // Each program's own render, once.
    char dir[] = "/tmp/vex-dropouts-XXXXXX";
    // mkdtemp writes the unique name over the X's, which is why `dir` is a writable array; the
    // paths below use the changed name.
    if (!mkdtemp(dir)) return 1;
    std::vector<std::string> renders;
    // renders[i] belongs to programs[i]. The players mix differently, so a recording matches block
    // by block only against its own program's output.
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::string out = std::string(dir) + "/render" + std::to_string(i) + ".raw";
        std::vector<std::string> argv = programs[i].render;
        // xmp's render command ends in -o, so the output path must follow directly and the song
        // comes last; xmtool takes the song first.
        if (argv[0] == "xmp") {
            argv.push_back(out);
            argv.push_back(song);
        } else {
            argv.push_back(song);
            argv.push_back(out);
        }
        if (vex::test::run(argv) != 0) {
            std::fprintf(stderr, "bench_dropouts: %s could not render %s\n", programs[i].name,
                         song.c_str());
            return 1;
        }
        renders.push_back(out);
    }

    std::printf("%s, %d runs each, through a fresh recording sink a run (10 ms, no rewinds)\n",
                song.c_str(), runs);
    std::printf("%-46s %-7s %s\n", "program", "load",
                "per run: dropouts (frames of silence), blocks heard/rendered");
    // Pass 0 is idle and pass 1 loaded, so with both enabled the idle figures are taken before the
    // load starts.
    for (int pass = 0; pass < 2; ++pass) {
        const bool busy = pass == 1;
        if ((busy && !loaded) || (!busy && !idle)) continue;
        // Scoped to the pass: the cores stay busy across its programs and runs, and are released
        // when the pass ends.
        std::unique_ptr<vex::test::BusyCores> cores;
        if (busy) cores = std::make_unique<vex::test::BusyCores>();
        for (size_t i = 0; i < programs.size(); ++i) {
            std::printf("%-46s %-7s", programs[i].name, busy ? "loaded" : "idle");
            // The row grows run by run without a newline, and a run lasts as long as the song, so
            // it is flushed to show progress.
            std::fflush(stdout);
            size_t total = 0;
            for (int r = 0; r < runs; ++r) {
                const Outcome o = play_once(programs[i], song, renders[i]);
                // A failed run adds nothing to the total, and the remaining runs still go ahead.
                if (!o.ran) {
                    std::printf("  failed");
                    continue;
                }
                // Sums dropouts, not their frames: runs printed as 2 (960) and 1 (480) give total
                // 3.
                total += o.gaps;
                std::printf("  %zu (%zu) %zu/%zu", o.gaps, o.gap_frames, o.heard, o.rendered);
                std::fflush(stdout);
            }
            std::printf("   total %zu\n", total);
        }
    }
    // The exit status reflects the cleanup alone; dropouts and failed runs do not change it.
    std::string rm = std::string("rm -rf ") + dir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
