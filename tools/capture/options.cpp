#include "tools/capture/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vex {

const char CAPTURE_USAGE[] =
    "usage: vexomarin-capture [--seed N] [--dt S] --frames LIST --out DIR\n"
    "\n"
    "Runs the intro's frame loop off-screen and writes chosen frames as PNG files.\n"
    "\n"
    "  --seed N       seed for the random generator instead of the calendar time (default 1)\n"
    "  --dt S         seconds every timer reading returns, the first excepted (default 1/60)\n"
    "  --frames LIST  comma-separated 0-based frame numbers, e.g. 0,40,100\n"
    "  --out DIR      directory for frame-NNNNNN.png (made if missing)\n"
    "  --help         this text\n"
    "\n"
    "Each written frame is reported as \"frame N clock C\". The run stops after the last listed\n"
    "frame. Nothing sleeps, so frames come as fast as they can be drawn.\n";

namespace {

bool parse_uint(const char* text, unsigned long max, unsigned long& value) {
    if (!*text || !std::strchr("0123456789", *text)) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && *end == 0 && value <= max;
}

bool parse_frames(const char* text, std::vector<int>& frames) {
    std::string list = text;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma - start);
        unsigned long frame;
        if (!parse_uint(item.c_str(), 99999999, frame)) return false;
        frames.push_back(int(frame));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return true;
}

} // namespace

bool capture_parse(int argc, const char* const* argv, CaptureOptions& options, std::string& error) {
    bool have_frames = false, have_out = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
        if (arg != "--seed" && arg != "--dt" && arg != "--frames" && arg != "--out") {
            error = "unknown argument '" + arg + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--seed") {
            unsigned long seed;
            if (!parse_uint(value, 0xFFFFFFFFul, seed)) {
                error = "--seed wants a whole number from 0 to 4294967295, not '" +
                        std::string(value) + "'";
                return false;
            }
            options.seed = unsigned(seed);
        } else if (arg == "--dt") {
            char* end = nullptr;
            const float dt = std::strtof(value, &end);
            if (end == value || *end || !std::isfinite(dt) || dt < 0) {
                error =
                    "--dt wants a number of seconds, 0 or more, not '" + std::string(value) + "'";
                return false;
            }
            options.dt = dt;
        } else if (arg == "--frames") {
            options.frames.clear();
            if (!parse_frames(value, options.frames)) {
                error = "--frames wants frame numbers separated by commas, not '" +
                        std::string(value) + "'";
                return false;
            }
            have_frames = true;
        } else {
            if (!*value) {
                error = "--out wants a directory";
                return false;
            }
            options.out_dir = value;
            have_out = true;
        }
    }
    if (!have_frames || !have_out) {
        error = have_frames ? "--out DIR is required" : "--frames LIST is required";
        return false;
    }
    return true;
}

} // namespace vex
