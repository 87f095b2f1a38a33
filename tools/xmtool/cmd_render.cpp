// xmtool render: songs rendered offline, block by block, into sound files or raw PCM, with the
// optional per-block statistics and per-tick trace of the voices; many songs at once into a
// directory (-o), one worker process per song.
#include "tools/common/file_system.h"
#include "tools/xmtool/commands.h"
#include "tools/xmtool/render_song.h"
#include "tools/xmtool/terminal.h"
#include "tools/xmtool/workers.h"

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vex::xmtool {
namespace {

// Command-line options and song names become RenderJobs, which are then rendered: a single job
// directly through render_song, a directory's worth through run_workers. cmd_render gathers the
// options into a Request, then settles what depends on several of them together (block limit,
// format, whether -o is a file or a directory) and builds the jobs from that. check_names compares
// the outputs with the songs and with each other before the first render, so a clash ends as a
// usage error. In a batch, jobs, results and progress all refer to a song by its index in one
// list. The core count may be reported as 0, meaning unknown, and then counts as 1.
unsigned default_jobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

// Limit for --loop and --no-loop when neither --blocks nor --seconds is given; both modes may
// otherwise run without end.
constexpr uint32_t DEFAULT_CAP_SECONDS = 600;
// A pass ends by itself, but a pathological song can take hours to get there.
constexpr uint32_t PASS_CAP_SECONDS = 3600;
constexpr uint32_t MIN_RATE = 8000, MAX_RATE = 192000;
// time_ms compares against this in milliseconds: 6000 minutes are 360000000 ms, and exactly that
// much is still accepted.
constexpr uint64_t MAX_START_MINUTES = 6000;

std::string usage_text() {
    // snprintf cuts the text at 4095 characters without a word, so a longer help text loses its
    // end, the exit codes first. The buffer has to grow with the text.
    char text[4096];
    // The arguments after the text follow its conversions in order, with MIN_RATE and MAX_RATE
    // sharing one line. An option line added with a conversion needs its argument inserted at the
    // same place.
    std::snprintf(
        text, sizeof text,
        "usage: xmtool render [OPTIONS] IN.xm OUT\n"
        "       xmtool render [OPTIONS] -o OUT IN.xm\n"
        "       xmtool render [OPTIONS] -o DIR IN.xm...\n"
        "\n"
        "Renders IN.xm offline into OUT, 48000 Hz 16-bit stereo unless --rate or --float say\n"
        "otherwise, in the format OUT's extension names in any case: .wav, .flac, .ogg (Vorbis),\n"
        ".aiff, or raw little-endian PCM for .raw or - (standard output). With -o DIR, each song\n"
        "goes to DIR/NAME.EXT, several at once; with one song, -o names its OUT unless it is a\n"
        "directory or ends in /. An output appears only once it is complete; a failure leaves "
        "none.\n"
        "\n"
        "By default one pass of the song: through its last row, up to where it would go\n"
        "back to a row it has played (at most %u minutes).\n"
        "\n"
        "  -l, --loop          loop the song for ever\n"
        "  -n, --no-loop       stop when the last row of the last order begins, that row\n"
        "                      unheard; a song that jumps back does not end\n"
        "  -b, --blocks N      stop after N blocks of 1024 frames\n"
        "  -s, --seconds S     stop after S seconds (rounded up to whole blocks)\n"
        "                      (without either, --loop and --no-loop stop after %u minutes)\n"
        "  --start TIME        start at the row playing at TIME into the song, as seconds (12.5)\n"
        "                      or m:ss.mmm (2:05.5); the limits count from there; a time at or\n"
        "                      past the song's end fails, writing nothing\n"
        "  --rate HZ           frames per second, %u to %u (default 48000), mixed at that rate\n"
        "  --float             32-bit float samples (%s; not flac or ogg)\n"
        "  --volume LEVEL      master volume level 0 (silent) .. 25 (unity, the default)\n"
        "  -f, --format FMT    %s, whatever the extension\n"
        "                      (with -o DIR: wav by default)\n"
        "  -o, --output DIR    render every IN.xm into DIR (made if missing); one IN.xm goes\n"
        "                      to DIR as a file when DIR is not a directory nor ends in /\n"
        "  -j, --jobs N        with -o, songs rendered at once (default: the cores, %u)\n"
        "  --stats FILE        per block: index order row left_level right_level play_time_ms\n"
        "  --trace FILE        per channel and tick: order row tick ch period period_delta\n"
        "                      volume volume_delta panning final_volume final_pan step\n"
        "                      (FILE - for standard output; neither with -o DIR)\n"
        "  -h, --help          this text;  -V, --version  the version\n"
        "\n"
        "A render to a terminal shows its progress on standard error.\n"
        "%s",
        PASS_CAP_SECONDS / 60, DEFAULT_CAP_SECONDS / 60, MIN_RATE, MAX_RATE,
        audio_formats_list(true).c_str(), audio_formats_list().c_str(), default_jobs(),
        cli::EXIT_CODES_HELP);
    return text;
}

// Options without a short letter. Their keys start above any 8-bit character code, so they cannot
// collide with 'l', 'b' and the others in the same switch.
constexpr int KEY_VOLUME = 256, KEY_STATS = 257, KEY_TRACE = 258, KEY_RATE = 259, KEY_FLOAT = 260,
              KEY_START = 261;

// What the command line asked for, before it is split into jobs. An unset format means the
// extension decides, or wav in a batch. A non-empty out_dir selects the batch, jobs 0 means -j was
// not given, and empty stats or trace means not wanted.
struct Request {
    RenderSettings settings;
    std::optional<AudioFormat> format;
    std::string out_dir;
    unsigned jobs = 0;
    std::string stats, trace;
};

// Rounded up so that the whole time asked for is covered: one second at 48000 Hz is 46.875 blocks
// of 1024 frames, so 47. The product is a double, which keeps the division from truncating before
// ceil sees it.
uint64_t blocks_for_seconds(double seconds, uint32_t rate) {
    return static_cast<uint64_t>(std::ceil(seconds * rate / RENDER_BLOCK_FRAMES));
}

// Empty text, signs and spaces all fail, which std::stoull would partly accept or throw on.
// time_ms relies on this before each conversion.
bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "12.5" (seconds) or "2:05.5" (minutes and seconds) in milliseconds, rounded to the nearest.
std::optional<uint64_t> time_ms(std::string_view text) {
    // 2:05.5 gives minutes 2, whole "05" and fraction "5": (2 * 60 + 5) * 1000 + 500 = 125500 ms.
    // Without a colon the minutes stay 0 and the seconds may go past 59.
    uint64_t minutes = 0;
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view m = text.substr(0, colon);
        // What is left is the seconds, compared with "59" as text, which orders two digits as
        // their numbers do. 2:60 fails there, 2:5.5 because its third character is no dot, and
        // 1:02:03 because it is a second colon.
        text.remove_prefix(colon + 1);
        // Two digits of seconds below 60, so that 2:5 is not taken for 2:05 or 2:50.
        if (!all_digits(m) || m.size() > 6 || text.size() < 2 || text.substr(0, 2) > "59" ||
            (text.size() > 2 && text[2] != '.'))
            return std::nullopt;
        minutes = std::stoull(std::string(m));
    }
    // Without a dot, substr up to npos takes the whole text. With one, digits are needed on both
    // sides, so "12." and ".5" are refused.
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    // Nine digits here and six for the minutes keep std::stoull from throwing and the sum, about
    // 1.06e12 ms at most, well inside 64 bits.
    if (!all_digits(whole) || whole.size() > 9 ||
        (dot != std::string_view::npos && !all_digits(fraction)))
        return std::nullopt;
    uint64_t ms = (minutes * 60 + std::stoull(std::string(whole))) * 1000;
    // The first three decimals weigh 100, 10 and 1, a missing one counting as zero: "5" adds 500,
    // "05" adds 50.
    for (size_t i = 0, scale = 100; i < 3; ++i, scale /= 10)
        if (i < fraction.size()) ms += uint64_t(fraction[i] - '0') * scale;
    // The fourth decimal alone decides the rounding: 1.2345 becomes 1235 ms, and 0.9996 carries
    // over to 1000 ms.
    if (fraction.size() > 3 && fraction[3] >= '5') ++ms;
    // Checked after rounding, so 6000:00 passes while 6000:00.0005, rounded up by one millisecond,
    // does not.
    if (ms > MAX_START_MINUTES * 60000) return std::nullopt;
    return ms;
}

// Why a format cannot take --float.
std::string float_refusal(AudioFormat format) {
    // Callers come here once audio_format_holds_float has said no. FLAC and Ogg Vorbis get a
    // reason that lies in the format; for the rest the reason given is the build.
    const std::string why =
        format == AudioFormat::flac ? "FLAC holds integer samples only"
        : format == AudioFormat::ogg
            ? "Ogg Vorbis, being lossy, keeps no sample type"
            : std::string("this build writes no float ") + audio_format_extension(format);
    return "--float: " + why + " (float samples go to " + audio_formats_list(true) + ")";
}

// What a name reaches: the file that is there, and the path it is written at, through its
// symbolic links (two links to one new file are one output). Two names reach one file when they
// share either; standard output is reached by "-" alone.
struct Reach {
    // identity is empty when no file is there yet, and for standard output; path is then all there
    // is to compare.
    std::string identity, path;
};

Reach reach_of(const std::string& name) {
    if (name == "-") return {{}, "-"};
    int error = 0; // a name that leads nowhere yet is made where it stands
    return {cli::file_identity(name), cli::resolved_path(cli::link_target(name, error))};
}

// The first of the names added that reaches what a name reaches. Each name is looked at once:
// comparing every pair through the file system took a batch of 64 songs 0.1 s before its first
// song began.
class ReachIndex {
  public:
    // A match on either key is enough. When the two keys lead to different entries the lower index
    // wins, so a message names the earliest one added.
    std::optional<size_t> find(const Reach& r) const {
        std::optional<size_t> first;
        auto take = [&](const std::map<std::string, size_t>& map, const std::string& key) {
            // An empty identity says nothing about which file is meant; two files not made yet
            // must not match through it.
            if (key.empty()) return;
            const auto at = map.find(key);
            if (at != map.end() && (!first || at->second < *first)) first = at->second;
        };
        take(by_identity_, r.identity);
        take(by_path_, r.path);
        return first;
    }
    // emplace keeps the first index of a repeated key, while count_ grows on every call, repeated
    // or not. An index therefore equals the position in a list the caller fills in step, which
    // check_names depends on.
    void add(const Reach& r) {
        if (!r.identity.empty()) by_identity_.emplace(r.identity, count_);
        by_path_.emplace(r.path, count_);
        ++count_;
    }

  private:
    std::map<std::string, size_t> by_identity_, by_path_;
    size_t count_ = 0;
};

// The format of a job's OUT, or a message why there is none.
std::optional<AudioFormat> format_for(const Request& r, const std::string& out, std::string& why) {
    // --format goes before the extension. The refusals below run from the general to the
    // particular, since the later ones need a format to look at; why is set on failure and left
    // alone on success.
    const std::optional<AudioFormat> f = r.format ? r.format : audio_format_of_path(out);
    if (!f) {
        why = out + ": no sound format of that name; OUT ends in one of " + audio_formats_list() +
              ", or is -";
    } else if (!audio_format_available(*f)) {
        why = std::string("this build writes no ") + audio_format_extension(*f) + " (only " +
              audio_formats_list() + ")";
    } else if (out == "-" && *f != AudioFormat::raw) {
        why = "only raw PCM goes to standard output";
    } else if (r.settings.layout.floats && !audio_format_holds_float(*f)) {
        why = float_refusal(*f);
    } else {
        return f;
    }
    return std::nullopt;
}

// Refuses what would overwrite an input or write two things into one file.
bool check_names(const cli::CommandLine& cl, const std::vector<RenderJob>& jobs) {
    // Each output with the option it came from, for the messages; OUT comes first within a job, so
    // a clash reads "OUT and --stats".
    std::vector<std::pair<std::string, const char*>> written;
    for (const RenderJob& j : jobs) {
        written.push_back({j.out, "OUT"});
        if (!j.stats.empty()) written.push_back({j.stats, "--stats"});
        if (!j.trace.empty()) written.push_back({j.trace, "--trace"});
    }
    // Every song is indexed before the first output is looked at, because one job's output may
    // name a song that comes later in the list.
    ReachIndex songs, outputs;
    std::vector<const RenderJob*> song_jobs;
    for (const RenderJob& j : jobs) {
        if (j.in == "-") continue; // standard input is no file an output could name
        // songs and song_jobs must grow together: the index found in one is used in the other, and
        // skipping standard input keeps both shorter than jobs.
        songs.add(reach_of(j.in));
        song_jobs.push_back(&j);
    }
    for (size_t i = 0; i < written.size(); ++i) {
        const Reach r = reach_of(written[i].first);
        if (const std::optional<size_t> song = songs.find(r)) {
            cl.usage_error(std::string(written[i].second) + " " + written[i].first +
                           " would overwrite the song " + song_jobs[*song]->in);
            return false;
        }
        // Standard output counts as an output like the rest: OUT - together with --stats - is
        // refused here, as both have the path "-".
        if (const std::optional<size_t> k = outputs.find(r)) {
            cl.usage_error(std::string(written[*k].second) + " and " + written[i].second +
                           " both write " + written[i].first);
            return false;
        }
        // Added after the lookup, or each output would clash with itself. As a clash returns at
        // once, the index here is also the index into written.
        outputs.add(r);
    }
    return true;
}

// Names compared as the file system compares them.
std::string name_key(std::string name) {
#ifdef _WIN32
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the cast to unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
    return name;
}

// The name of each song's output in a batch, before the format's extension: the song's name
// without its extension, or, where songs share that name, with it (stereo.xm, stereo.oxm), and
// then a number for a name still shared (a.xm, a-2.xm: two directories' a.xm).
std::vector<std::string> batch_names(const std::vector<const char*>& files) {
    std::vector<std::string> names;
    std::map<std::string, size_t> uses;
    for (const char* in : files) names.push_back(cli::file_stem(in));
    // Counted over all the stems before any name changes, so that every song of a shared stem gets
    // its extension back, the first one too.
    for (const std::string& n : names) ++uses[name_key(n)];
    for (size_t i = 0; i < files.size(); ++i)
        if (uses[name_key(names[i])] > 1) names[i] = cli::file_name(files[i]);
    std::set<std::string> taken;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string file = cli::file_name(files[i]);
        // Numbers are always put on this first choice, giving a-2 and then a-3 rather than a-2-3.
        const std::string plain = names[i];
        // insert reports whether the name was free, so the loop runs until one is, past numbered
        // names already taken too. A name that kept its extension gets the number before it:
        // x/a.xm and y/a.xm become a.xm and a-2.xm, to which cmd_render appends the format's
        // extension.
        for (unsigned n = 2; !taken.insert(name_key(names[i])).second; ++n)
            names[i] = (plain == file ? cli::file_stem(file) : plain) + "-" + std::to_string(n) +
                       (plain == file ? cli::file_extension(file) : "");
    }
    return names;
}

int render_one(const Request& r, RenderJob job) {
    std::string error;
    // The exit code is render_song's own, passed on as it is; the message is printed only for a
    // code other than 0.
    const int code = render_song(r.settings, job, term_is_terminal(stderr), error);
    if (code != 0) std::fprintf(stderr, "xmtool render: %s\n", error.c_str());
    return code;
}

std::string short_name(const std::string& path) {
    return cli::file_name(path);
}

void show_progress(const std::vector<RenderJob>& jobs, size_t rendered, size_t failed,
                   const std::vector<size_t>& running) {
    std::string line =
        "rendered " + std::to_string(rendered) + " of " + std::to_string(jobs.size());
    if (failed) line += ", " + std::to_string(failed) + " failed";
    if (!running.empty()) line += "; now:";
    for (size_t i : running) line += " " + short_name(jobs[i].in);
    // 75 characters and three dots make 78, the width the line is padded to below. A longer line
    // would wrap, and \r could no longer return to its start.
    if (line.size() > 78) line = line.substr(0, 75) + "...";
    // The padding wipes what a longer earlier line left; without a newline the next call writes
    // over the same line.
    std::fprintf(stderr, "\r%-78s", line.c_str());
    std::fflush(stderr);
}

int render_batch(const Request& r, const std::vector<RenderJob>& jobs) {
    // Made before any worker starts, so a directory that cannot be made is reported once and not
    // by each song.
    if (const int error = cli::make_directories(r.out_dir)) {
        std::fprintf(stderr, "xmtool render: %s: %s\n", r.out_dir.c_str(), std::strerror(error));
        return EXIT_FAILED;
    }
    const bool terminal = term_is_terminal(stderr);
    // The first callback renders song i and its error text ends up in the results; the second is
    // told of the progress and draws it when standard error is a terminal.
    const WorkOutcome outcome = run_workers(
        jobs.size(), r.jobs,
        [&](size_t i, std::string& error) {
            // No progress display of its own: songs rendering at once would write over each other
            // and over the batch's line.
            return render_song(r.settings, jobs[i], false, error);
        },
        [&](size_t rendered, size_t failed, const std::vector<size_t>& running) {
            if (terminal) show_progress(jobs, rendered, failed, running);
        });
    // Blanks the progress line and returns to its start, so the summary does not begin behind its
    // remains.
    if (terminal) std::fprintf(stderr, "\r%78s\r", "");
    if (outcome.signal) {
        // The workers have removed what they had not finished: end as they did.
        std::fflush(stderr);
        // With the default action back in place, raise ends the process by that signal, and the
        // calling shell sees an interrupted command instead of an ordinary exit code.
        std::signal(outcome.signal, SIG_DFL);
        std::raise(outcome.signal);
    }
    const std::vector<WorkResult>& results = outcome.results;
    size_t failed = 0;
    // The comparison adds 1 for each song that failed.
    for (const WorkResult& w : results) failed += w.code != 0;
    std::fprintf(stderr, "xmtool render: %zu of %zu songs rendered into %s\n", jobs.size() - failed,
                 jobs.size(), r.out_dir.c_str());
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i].code == 0) continue;
        // A song's own failure names it already.
        const std::string song = results[i].by_worker ? jobs[i].in + ": " : "";
        std::fprintf(stderr, "  failed: %s%s\n", song.c_str(), results[i].error.c_str());
    }
    // One failed song makes the whole batch fail, although the others' outputs stay.
    return failed ? EXIT_FAILED : 0;
}

// A batch's songs with each file given once: the same file under the same name (a.xm twice,
// ./a.xm, dir/../a.xm) renders once, said on standard error; another name for it (a link) is
// another output.
std::vector<const char*> distinct_songs(const std::vector<const char*>& files) {
    std::vector<const char*> songs;
    // From a song's key to the spelling it was first given in, which the message quotes.
    std::map<std::string, const char*> seen;
    for (const char* in : files) {
        std::string file = cli::file_identity(in);
        if (file.empty()) file = cli::resolved_path(in); // not there: the failure is told once
        // The name is part of the key because outputs are named after it: a.xm and ./a.xm share a
        // key, while a link b.xm to a.xm has the same identity but another name and stays. emplace
        // leaves the first spelling in place.
        const auto [at, first] = seen.emplace(file + "/" + cli::file_name(in), in);
        if (first)
            songs.push_back(in);
        else
            std::fprintf(stderr, "xmtool render: %s is %s again: rendered once\n", in, at->second);
    }
    return songs;
}

// Whether -o NAME is a directory to render into: one that is there, or a name that ends as a
// directory's does ("out/"); else, with one song, the file it is rendered to.
bool names_directory(const std::string& name) {
    // The name must not be empty, as back() reads its last character; cmd_render tests that before
    // the call. A trailing separator decides without the file system, so a directory still to be
    // made counts.
    cli::FileStatus st;
    return cli::ends_directory(name.back()) ||
           (cli::file_status(name, st) == 0 && st.type == cli::FileType::directory);
}

} // namespace

int cmd_render(int argc, char** argv) {
    // Each entry holds the long name, the key that the switch below handles, and whether a value
    // follows.
    cli::CommandLine cl("xmtool render", usage_text,
                        {{"loop", 'l', false},
                         {"no-loop", 'n', false},
                         {"blocks", 'b', true},
                         {"seconds", 's', true},
                         {"volume", KEY_VOLUME, true},
                         {"format", 'f', true},
                         {"output", 'o', true},
                         {"jobs", 'j', true},
                         {"stats", KEY_STATS, true},
                         {"trace", KEY_TRACE, true},
                         {"rate", KEY_RATE, true},
                         {"float", KEY_FLOAT, false},
                         {"start", KEY_START, true}});
    // A value here means the command is over already, and it is the exit code to return.
    if (const auto code = cl.parse(argc, argv)) return *code;

    Request r;
    bool have_blocks = false, have_seconds = false;
    // Kept as seconds until all options are read: the block count depends on the rate, and --rate
    // may come after --seconds.
    double seconds = 0;
    for (const cli::Given& g : cl.given()) {
        uint64_t n;
        switch (g.key) {
        case 'l':
        case 'n': {
            const RenderMode mode = g.key == 'l' ? RenderMode::loop : RenderMode::no_loop;
            // The same option twice is accepted; a conflict needs the other mode to be set
            // already, in whichever order they come.
            if (r.settings.mode != RenderMode::one_pass && r.settings.mode != mode)
                return cl.usage_error("--loop and --no-loop exclude each other");
            r.settings.mode = mode;
            break;
        }
        case 'b':
            // At least 1, which leaves max_blocks 0 free to mean that no limit was given.
            if (!cl.whole(g, 1, UINT32_MAX, n)) return EXIT_USAGE;
            r.settings.max_blocks = n;
            have_blocks = true;
            break;
        case 's':
            if (!cl.number(g, 0.0, 1e7, seconds)) return EXIT_USAGE;
            have_seconds = true;
            break;
        case KEY_START:
            r.settings.start_ms = time_ms(g.value);
            if (!r.settings.start_ms)
                return cl.usage_error(
                    "--start wants a time up to " + std::to_string(MAX_START_MINUTES) +
                    ":00, as seconds (12.5) or m:ss.mmm (2:05.5), not '" + g.value + "'");
            break;
        case KEY_RATE:
            if (!cl.whole(g, MIN_RATE, MAX_RATE, n)) return EXIT_USAGE;
            r.settings.layout.rate = static_cast<uint32_t>(n);
            break;
        case KEY_FLOAT: r.settings.layout.floats = true; break;
        case KEY_VOLUME:
            if (!cl.whole(g, 0, 25, n)) return EXIT_USAGE;
            r.settings.volume_level = static_cast<uint32_t>(n);
            break;
        case 'f':
            r.format = audio_format_named(g.value);
            if (!r.format)
                return cl.usage_error(std::string("--format wants one of ") + audio_formats_list() +
                                      ", not '" + g.value + "'");
            break;
        case 'o':
            if (!*g.value) return cl.usage_error("--output wants a file or a directory");
            r.out_dir = g.value;
            break;
        case 'j':
            // At least 1 here too, since 0 in Request stands for no -j.
            if (!cl.whole(g, 1, 1024, n)) return EXIT_USAGE;
            r.jobs = static_cast<unsigned>(n);
            break;
        case KEY_STATS: r.stats = g.value; break;
        case KEY_TRACE: r.trace = g.value; break;
        }
        // An empty name would look like an option not given and be dropped silently, so it is
        // refused.
        if ((g.key == KEY_STATS || g.key == KEY_TRACE) && !*g.value)
            return cl.usage_error(std::string("--") + g.name + " wants a file name");
    }
    if (have_blocks && have_seconds)
        return cl.usage_error("--blocks and --seconds exclude each other");
    const uint32_t rate = r.settings.layout.rate;
    if (have_seconds) r.settings.max_blocks = blocks_for_seconds(seconds, rate);
    // Still 0 when no limit was given. At 48000 Hz the caps come to 168750 blocks for one pass and
    // 28125 for the other modes.
    if (r.settings.max_blocks == 0)
        r.settings.max_blocks = blocks_for_seconds(
            r.settings.mode == RenderMode::one_pass ? PASS_CAP_SECONDS : DEFAULT_CAP_SECONDS, rate);
    std::vector<const char*> files = cl.operands();
    // One song and -o NAME where NAME is no directory: NAME is its OUT, as other players' -o is.
    const bool output_file = !r.out_dir.empty() && files.size() == 1 && !names_directory(r.out_dir);
    // files keeps a pointer into this string, and r.out_dir is cleared below, so the name needs a
    // copy that lives until the jobs are built.
    const std::string out_file = output_file ? r.out_dir : "";
    // Turns -o FILE IN.xm into the plain form IN.xm OUT; the empty out_dir then sends it down the
    // single-song path.
    if (output_file) {
        files.push_back(out_file.c_str());
        r.out_dir.clear();
    }

    std::vector<RenderJob> jobs;
    std::string why;
    if (r.out_dir.empty()) {
        // -j beside -o FILE is let through, though a single song has no use for it.
        if (r.jobs && !output_file) return cl.usage_error("--jobs goes with -o DIR");
        if (files.size() != 2)
            return cl.usage_error(files.size() < 2
                                      ? "expected IN.xm and OUT"
                                      : "one IN.xm and OUT only (several songs: -o DIR)");
        const std::optional<AudioFormat> f = format_for(r, files[1], why);
        // This longer message is for an extension that names no format. Other refusals, such as
        // --float with flac, keep the reason format_for gave.
        if (!f && output_file && !r.format && !audio_format_of_path(files[1]))
            return cl.usage_error("-o " + out_file +
                                  ": with one song, -o names its file, and no sound format has "
                                  "that extension (" +
                                  audio_formats_list() +
                                  "; or --format); to render into a directory, make it first or "
                                  "end its name in /");
        if (!f) return cl.usage_error(why);
        jobs.push_back({files[0], files[1], *f, r.stats, r.trace});
    } else {
        if (!r.stats.empty() || !r.trace.empty())
            return cl.usage_error("--stats and --trace take one song, not -o DIR");
        if (files.empty()) return cl.usage_error("no IN.xm given");
        for (const char* in : files)
            if (std::string_view(in) == "-")
                return cl.usage_error("standard input (-) is one song: IN.xm OUT, not -o DIR");
        // In a batch no OUT carries an extension, so one format serves all the songs and is
        // checked once, before any name is made.
        const AudioFormat f = r.format.value_or(AudioFormat::wav);
        if (!audio_format_available(f))
            return cl.usage_error(std::string("this build writes no ") + audio_format_extension(f) +
                                  " (only " + audio_formats_list() + "; --format)");
        if (r.settings.layout.floats && !audio_format_holds_float(f))
            return cl.usage_error(float_refusal(f));
        // Must come before batch_names, which would take a song given twice for two songs sharing
        // a name and number the second.
        files = distinct_songs(files);
        const std::vector<std::string> names = batch_names(files);
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string out = cli::join_path(r.out_dir, names[i]);
            // The extension is appended, not exchanged: the name stereo.xm gives stereo.xm.wav,
            // which keeps it apart from stereo.oxm.wav.
            jobs.push_back({files[i], out + "." + audio_format_extension(f), f, "", ""});
            if (names[i] != cli::file_stem(files[i]))
                std::fprintf(stderr, "xmtool render: %s goes to %s (another song has its name)\n",
                             files[i], jobs.back().out.c_str());
        }
        if (r.jobs == 0) r.jobs = default_jobs();
    }
    // Needs the final names of all jobs, so it comes last, yet before the first output or
    // directory is made.
    if (!check_names(cl, jobs)) return EXIT_USAGE;
    // The single-song path leaves out_dir empty and exactly one job in the list, so jobs[0]
    // exists.
    return r.out_dir.empty() ? render_one(r, jobs[0]) : render_batch(r, jobs);
}

} // namespace vex::xmtool
