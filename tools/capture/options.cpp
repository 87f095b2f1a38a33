/*
 * Turns the capture tool's arguments into a CaptureOptions. cli::CommandLine first splits argv
 * into options and operands; capture_parse then walks the options in the order given and converts
 * each value, so the last of a repeated option wins. Every mistake is reported where it is found
 * and ends parsing with an exit code, at which point the options may be partly filled. The caller
 * may use them only when nothing is returned.
 */
#include "tools/capture/options.h"
#include "tools/common/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vex {
namespace {

// EXIT_CODES_HELP is a plain character array, so it is ready when this string is built during
// static initialization, though it lives in another source file.
const std::string USAGE =
    std::string(
        "usage: vexomarin-capture [--seed N] [--dt S] --frames LIST --out DIR\n"
        "\n"
        "Runs the intro's frame loop off-screen and writes chosen frames as PNG files.\n"
        "\n"
        "  --seed N           seed for the random generator instead of the calendar time "
        "(default 1)\n"
        "  --dt S             seconds every timer reading returns, the first excepted "
        "(default 1/60)\n"
        "  -f, --frames LIST  comma-separated 0-based frame numbers, e.g. 0,40,100\n"
        "  -o, --out DIR      directory for frame-NNNNNN.png (made if missing)\n"
        "  -h, --help         this text;  -V, --version  the version\n"
        "\n"
        "Each written frame is reported as \"frame N clock C\". The run stops after the last "
        "listed\n"
        "frame. Nothing sleeps, so frames come as fast as they can be drawn. A frame file "
        "appears\n"
        "only once it is whole.\n") +
    cli::EXIT_CODES_HELP;

// Keys from 256 up lie outside the character range, so CommandLine gives these options a long form
// and no letter.
constexpr int KEY_SEED = 256, KEY_DT = 257;

// Reads "3,1,3" as {1, 3}. An empty item fails the whole list, so "0," and "0,,4" are refused.
bool parse_frames(const char* text, std::vector<int>& frames) {
    const std::string list = text;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        // For the last item comma is npos; the length is then larger than what remains and substr
        // stops at the end.
        const std::string item = list.substr(start, comma - start);
        char* end = nullptr;
        // strtoul would skip blanks and accept a sign, so the first character must be a digit.
        if (item.empty() || item[0] < '0' || item[0] > '9') return false;
        const unsigned long frame = std::strtoul(item.c_str(), &end, 10);
        // The limit keeps the value within int. It also catches overflow, where strtoul returns
        // the largest unsigned long.
        if (*end != '\0' || frame > 99999999) return false;
        frames.push_back(int(frame));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // unique drops only neighbouring repeats, so the sort must come first.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return true;
}

} // namespace

std::optional<int> capture_parse(int argc, char** argv, CaptureOptions& options) {
    cli::CommandLine cl("vexomarin-capture", USAGE.c_str(),
                        {{"seed", KEY_SEED, true},
                         {"dt", KEY_DT, true},
                         {"frames", 'f', true},
                         {"out", 'o', true}});
    if (const auto code = cl.parse(argc, argv)) return code;
    bool have_frames = false, have_out = false;
    for (const cli::Given& g : cl.given()) {
        if (g.key == KEY_SEED) {
            uint64_t seed;
            // whole has already printed the error. Its upper bound makes the cast to unsigned
            // lossless.
            if (!cl.whole(g, 0, 0xFFFFFFFFu, seed)) return cli::EXIT_USAGE;
            options.seed = unsigned(seed);
        } else if (g.key == KEY_DT) {
            char* end = nullptr;
            const float dt = std::strtof(g.value, &end);
            // Refuses text without a number, trailing characters as in "1s", and "nan", "inf" or
            // values too large for a float.
            if (end == g.value || *end || !std::isfinite(dt) || dt < 0)
                return cl.usage_error("--dt wants a number of seconds, 0 or more, not '" +
                                      std::string(g.value) + "'");
            options.dt = dt;
        } else if (g.key == 'f') {
            // A second --frames replaces the first list instead of adding to it.
            options.frames.clear();
            if (!parse_frames(g.value, options.frames))
                return cl.usage_error("--frames wants frame numbers separated by commas, not '" +
                                      std::string(g.value) + "'");
            have_frames = true;
        } else {
            if (!*g.value) return cl.usage_error("--out wants a directory");
            options.out_dir = g.value;
            have_out = true;
        }
    }
    if (!cl.operands().empty())
        return cl.usage_error(std::string("unexpected argument '") + cl.operands()[0] + "'");
    // With both missing, the message names --frames.
    if (!have_frames || !have_out)
        return cl.usage_error(have_frames ? "--out DIR is required" : "--frames LIST is required");
    return std::nullopt;
}

} // namespace vex
