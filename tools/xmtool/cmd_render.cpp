// xmtool render: a song rendered offline, block by block, into a WAV file or raw PCM, with the
// optional per-block statistics and per-tick trace of the voices.
#include "tools/xmtool/commands.h"
#include "tools/xmtool/terminal.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vex::xmtool {
namespace {

constexpr uint32_t DEFAULT_CAP_SECONDS = 600; // --loop and --no-loop without a limit
constexpr uint32_t PASS_CAP_SECONDS = 3600;   // one pass: a pathological song runs for hours
constexpr uint32_t FRAMES_PER_SECOND = 48000;
constexpr uint32_t WAV_HEADER_BYTES = 44;

void print_usage(FILE* out) {
    std::fprintf(
        out,
        "usage: xmtool render [--loop | --no-loop] [--blocks N | --seconds S] [--volume LEVEL]\n"
        "                     [--stats FILE] [--trace FILE] IN.xm OUT\n"
        "\n"
        "Renders IN.xm offline into OUT: a .wav file (48000 Hz, 16-bit stereo), or raw\n"
        "little-endian PCM for a .raw file or - (standard output). By default one pass of\n"
        "the song: through its last row, up to where it would go back to a row it has\n"
        "played (at most %u minutes).\n"
        "\n"
        "  --loop          loop the song for ever\n"
        "  --no-loop       stop when the last row of the last order begins, that row\n"
        "                  unheard; a song that jumps back does not end\n"
        "  --blocks N      stop after N blocks of 1024 frames\n"
        "  --seconds S     stop after S seconds (rounded up to whole blocks)\n"
        "                  (without either, --loop and --no-loop stop after %u minutes)\n"
        "  --volume LEVEL  master volume level 0 (silent) .. 25 (unity, the default)\n"
        "  --stats FILE    per block: index order row left_level right_level play_time_ms\n"
        "  --trace FILE    per channel and tick: order row tick ch period period_delta volume\n"
        "                  volume_delta panning final_volume final_pan step\n"
        "\n"
        "exit codes: 0 done, 1 the song does not load or OUT cannot be written,\n"
        "            2 bad arguments or IN cannot be read\n",
        PASS_CAP_SECONDS / 60, DEFAULT_CAP_SECONDS / 60);
}

int usage_error(const char* message, const char* detail = "") {
    std::fprintf(stderr, "xmtool render: %s%s\n\n", message, detail);
    print_usage(stderr);
    return EXIT_USAGE;
}

enum class Mode { one_pass, loop, no_loop };

struct Options {
    Mode mode = Mode::one_pass;
    uint64_t max_blocks = 0; // 0: the default cap
    uint32_t volume_level = 25;
    const char* stats_path = nullptr;
    const char* trace_path = nullptr;
    const char* in_path = nullptr;
    const char* out_path = nullptr;
};

bool parse_count(const char* text, uint64_t max, uint64_t& value) {
    if (!text || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    value = v;
    return true;
}

uint64_t blocks_for_seconds(double seconds) {
    return static_cast<uint64_t>(
        std::ceil(seconds * FRAMES_PER_SECOND / MUSIC_RENDER_BLOCK_FRAMES));
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Returns 0 when the options are complete, else the exit code of a usage error or of --help.
int parse(int argc, char** argv, Options& o) {
    bool have_blocks = false, have_seconds = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (is_help(argv[i])) {
            print_usage(stdout);
            return -1;
        } else if (arg == "--loop" || arg == "--no-loop") {
            const Mode mode = arg == "--loop" ? Mode::loop : Mode::no_loop;
            if (o.mode != Mode::one_pass && o.mode != mode)
                return usage_error("--loop and --no-loop exclude each other");
            o.mode = mode;
        } else if (arg == "--blocks") {
            uint64_t n;
            if (!parse_count(value, UINT32_MAX, n) || n == 0)
                return usage_error("--blocks needs a positive whole number");
            o.max_blocks = n;
            have_blocks = true;
            ++i;
        } else if (arg == "--seconds") {
            char* end = nullptr;
            const double s = value ? std::strtod(value, &end) : 0.0;
            if (!value || *end != '\0' || !(s > 0.0) || s > 1e7)
                return usage_error("--seconds needs a positive number of seconds");
            o.max_blocks = blocks_for_seconds(s);
            have_seconds = true;
            ++i;
        } else if (arg == "--volume") {
            uint64_t level;
            if (!parse_count(value, UINT32_MAX, level))
                return usage_error("--volume needs a level 0..25");
            o.volume_level = static_cast<uint32_t>(level);
            ++i;
        } else if (arg == "--stats" || arg == "--trace") {
            if (!value) return usage_error("missing file name after ", argv[i]);
            (arg == "--stats" ? o.stats_path : o.trace_path) = value;
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option ", argv[i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (have_blocks && have_seconds)
        return usage_error("--blocks and --seconds exclude each other");
    if (files.size() != 2) return usage_error("expected IN.xm and OUT");
    o.in_path = files[0];
    o.out_path = files[1];
    const std::string_view out = o.out_path;
    if (out != "-" && !ends_with(out, ".wav") && !ends_with(out, ".raw"))
        return usage_error("OUT must end in .wav or .raw, or be -: ", o.out_path);
    if (o.max_blocks == 0)
        o.max_blocks =
            blocks_for_seconds(o.mode == Mode::one_pass ? PASS_CAP_SECONDS : DEFAULT_CAP_SECONDS);
    return 0;
}

void put_u16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put_u32(uint8_t* p, uint32_t v) {
    put_u16(p, v & 0xFFFF);
    put_u16(p + 2, v >> 16);
}

void wav_header(uint8_t (&h)[WAV_HEADER_BYTES], uint64_t data_bytes) {
    // Past 4 GiB the sizes cannot be told; the fields then say as much as they can.
    const uint32_t data = data_bytes > UINT32_MAX - 36 ? UINT32_MAX - 36 : uint32_t(data_bytes);
    std::memcpy(h, "RIFF", 4);
    put_u32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1); // PCM
    put_u16(h + 22, 2);
    put_u32(h + 24, FRAMES_PER_SECOND);
    put_u32(h + 28, FRAMES_PER_SECOND * 4);
    put_u16(h + 32, 4);
    put_u16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, data);
}

// The files one render writes. Nothing is left behind when the render fails before it starts.
struct Outputs {
    FILE* pcm = nullptr;
    FILE* stats = nullptr;
    FILE* trace = nullptr;
    bool pcm_is_stdout = false;
    bool wav = false;
    std::vector<const char*> created;

    FILE* create(const char* path, const char* what) {
        FILE* f = std::fopen(path, "wb");
        if (!f) {
            std::fprintf(stderr, "xmtool render: %s: cannot create %s: %s\n", path, what,
                         std::strerror(errno));
            return nullptr;
        }
        created.push_back(path);
        return f;
    }
    bool open(const Options& o) {
        if (o.stats_path && !(stats = create(o.stats_path, "statistics file"))) return false;
        if (o.trace_path && !(trace = create(o.trace_path, "trace file"))) return false;
        pcm_is_stdout = std::strcmp(o.out_path, "-") == 0;
        wav = !pcm_is_stdout && ends_with(o.out_path, ".wav");
        pcm = pcm_is_stdout ? stdout : create(o.out_path, "output file");
        return pcm != nullptr;
    }
    // Closes everything; false (with a message) when anything failed to be written.
    bool close() {
        bool ok = true;
        for (FILE** f : {&stats, &trace, &pcm}) {
            if (!*f) continue;
            if (std::ferror(*f) || std::fflush(*f) != 0) ok = false;
            if (*f != stdout && std::fclose(*f) != 0) ok = false;
            *f = nullptr;
        }
        if (!ok) std::fprintf(stderr, "xmtool render: writing the output failed\n");
        return ok;
    }
    void remove_created() {
        close();
        for (const char* path : created) std::remove(path);
    }
};

void trace_line(const MusicTraceLine* t, void* user) {
    FILE* f = static_cast<FILE*>(user);
    std::fprintf(f,
                 "%" PRId32 " %" PRId32 " %" PRId32 " %" PRIu32 " %" PRId32 " %" PRId32 " %" PRId32
                 " %" PRId32 " %" PRId32 " %" PRIu32 " %" PRIu32 " %08" PRIx32 "%08" PRIx32 "\n",
                 t->order, t->row, t->tick, t->channel, t->period, t->period_delta, t->volume,
                 t->volume_delta, t->panning, t->final_volume, t->final_pan, t->step_integer,
                 t->step_fraction);
}

void to_little_endian(int16_t* samples, size_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < count; ++i) {
            const uint16_t u = static_cast<uint16_t>(samples[i]);
            samples[i] = static_cast<int16_t>(static_cast<uint16_t>(u << 8 | u >> 8));
        }
    }
}

uint32_t mode_flags(Mode mode) {
    switch (mode) {
    case Mode::loop: return 0;
    case Mode::no_loop: return MUSIC_NO_LOOP;
    default: return MUSIC_ONE_PASS;
    }
}

// Renders until the song ends or the cap; returns the number of frames written (the last block
// of a pass holds fewer than 1024).
uint64_t render(const Options& o, Outputs& out) {
    const bool progress = term_is_terminal(stderr);
    int16_t block[MUSIC_RENDER_BLOCK_BYTES / 2];
    MusicBlockInfo info;
    uint64_t written = 0, frames = 0;
    while (written < o.max_blocks && music_render_block(block, &info)) {
        to_little_endian(block, MUSIC_RENDER_BLOCK_BYTES / 2);
        std::fwrite(block, 4, info.frames, out.pcm);
        frames += info.frames;
        if (out.stats) {
            std::fprintf(out.stats,
                         "%" PRIu64 " %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32
                         "\n",
                         written, info.position >> 16, info.position & 0xFFFF, info.levels >> 16,
                         info.levels & 0xFFFF, info.play_time_ms);
        }
        ++written;
        if (progress && written % 256 == 0) {
            std::fprintf(stderr, "\rrendering %s: %.1f s, order %" PRIu32 " row %" PRIu32 " ",
                         o.in_path, double(written * MUSIC_RENDER_BLOCK_FRAMES) / FRAMES_PER_SECOND,
                         info.position >> 16, info.position & 0xFFFF);
        }
    }
    if (progress) std::fprintf(stderr, "\r%*s\r", 72, "");
    return frames;
}

} // namespace

int cmd_render(int argc, char** argv) {
    Options o;
    if (const int code = parse(argc, argv, o)) return code < 0 ? 0 : code;

    std::vector<uint8_t> song;
    std::string error;
    if (!read_file(o.in_path, song, error)) {
        std::fprintf(stderr, "xmtool render: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    const uint32_t flags = SOURCE_MEMORY | mode_flags(o.mode);
    if (song.size() > UINT32_MAX ||
        !music_render_open(song.data(), static_cast<uint32_t>(song.size()), flags,
                           o.volume_level)) {
        std::fprintf(stderr, "xmtool render: %s: not a module this player can load\n", o.in_path);
        return EXIT_FAILED;
    }

    Outputs out;
    if (!out.open(o)) {
        out.remove_created();
        music_render_close();
        return EXIT_FAILED;
    }
    uint8_t header[WAV_HEADER_BYTES];
    if (out.wav) {
        wav_header(header, 0); // sizes filled in at the end
        std::fwrite(header, 1, sizeof header, out.pcm);
    }
    if (out.trace) music_render_set_trace(trace_line, out.trace);
    const uint64_t frames = render(o, out);
    music_render_close(); // the trace too

    if (out.wav) {
        wav_header(header, frames * 4);
        if (std::fseek(out.pcm, 0, SEEK_SET) == 0) std::fwrite(header, 1, sizeof header, out.pcm);
    }
    return out.close() ? 0 : EXIT_FAILED;
}

} // namespace vex::xmtool
