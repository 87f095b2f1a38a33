// vexomarin-capture: the intro's own frame loop on the headless kit, writing chosen frames.
#include "intro/intro.h"
#include "kit/headless.h"
#include "kit/png_encode.h"
#include "tools/capture/options.h"
#include "tools/common/command_line.h"
#include "tools/common/output_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Set by main before the intro starts and handed to it through intro_seed.
unsigned capture_seed = 1;

// Each frame file appears whole or not at all; the first failure ends the run.
void write_frame(const vex::Bitmap& screen, const std::string& path) {
    const std::vector<uint8_t> png = vex::kit_png_encode(screen);
    vex::cli::OutputFile out;
    if (png.empty()) {
        std::fprintf(stderr, "vexomarin-capture: %s: the frame cannot be encoded\n", path.c_str());
        std::exit(vex::cli::EXIT_FAILED);
    }
    // The steps stop at the first failure, whose text is in out.error(). commit comes last, after
    // all bytes are written.
    if (!out.open(path) || !out.write(png.data(), png.size()) || !out.commit()) {
        std::fprintf(stderr, "vexomarin-capture: %s\n", out.error().c_str());
        // This runs inside the intro's loop through the present callback, which returns nothing,
        // so an error can end the run only by leaving the process.
        std::exit(vex::cli::EXIT_FAILED);
    }
}

} // namespace

// The capture replaces the calendar time with its --seed.
unsigned vex::intro_seed() {
    return capture_seed;
}

int main(int argc, char** argv) {
    vex::CaptureOptions options;
    // Past this point options.frames is sorted and not empty, which back() and binary_search below
    // rely on.
    if (const auto code = vex::capture_parse(argc, argv, options)) return *code;
    std::error_code ec;
    // A directory that already exists is no error here.
    std::filesystem::create_directories(options.out_dir, ec);
    if (ec) {
        std::fprintf(stderr, "vexomarin-capture: %s: %s\n", options.out_dir.c_str(),
                     ec.message().c_str());
        return vex::cli::EXIT_FAILED;
    }

    capture_seed = options.seed;
    vex::kit_headless_reset();
    const float dt = options.dt;
    // Time depends on the number of readings and not on the machine's speed: 0 first, then dt each
    // time.
    vex::kit_headless_set_timer([dt](int reading) { return reading == 0 ? 0.0f : dt; });
    vex::kit_headless_close_after(options.frames.back());
    vex::kit_headless_on_present([&options](const vex::Bitmap& screen, int frame) {
        if (!std::binary_search(options.frames.begin(), options.frames.end(), frame)) return;
        char name[32];
        // Frame 40 becomes frame-000040.png; the parser's limit of eight digits keeps the name
        // well within the buffer.
        std::snprintf(name, sizeof name, "frame-%06d.png", frame);
        write_frame(screen, (std::filesystem::path(options.out_dir) / name).string());
        std::printf("frame %d clock %.6f\n", frame, double(vex::intro_state.clock));
    });
    const int code = vex::intro_main();
    // A report that could not be written fails the run, whatever code the intro returned.
    if (!vex::cli::finish_stdout("vexomarin-capture")) return vex::cli::EXIT_FAILED;
    return code;
}
