// The capture tool's command line.
#ifndef VEXOMARIN_CAPTURE_OPTIONS_H
#define VEXOMARIN_CAPTURE_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

namespace vex {

struct CaptureOptions {
    unsigned seed = 1;
    float dt = 1.0f / 60.0f; // seconds returned by every timer reading after the first
    std::vector<int> frames; // 0-based loop passes to write, ascending, no repeats
    std::string out_dir;
};

// Parses argv. Returns nothing when the capture should run, else the exit code to end with (0
// after --help or --version, 2 after a mistake, which it has reported).
std::optional<int> capture_parse(int argc, char** argv, CaptureOptions& options);

} // namespace vex

#endif
