// The capture tool's command line.
#ifndef VEXOMARIN_CAPTURE_OPTIONS_H
#define VEXOMARIN_CAPTURE_OPTIONS_H

#include <string>
#include <vector>

namespace vex {

struct CaptureOptions {
    unsigned seed = 1;
    float dt = 1.0f / 60.0f; // seconds returned by every timer reading after the first
    std::vector<int> frames; // 0-based loop passes to write, ascending, no repeats
    std::string out_dir;
    bool help = false;
};

// Parses argv; on a bad command line returns false with a message in error.
bool capture_parse(int argc, const char* const* argv, CaptureOptions& options, std::string& error);

extern const char CAPTURE_USAGE[];

} // namespace vex

#endif
