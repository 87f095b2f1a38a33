// vexomarin-capture: the intro's own frame loop on the headless kit, writing chosen frames.
#include "intro/intro.h"
#include "kit/headless.h"
#include "kit/png_encode.h"
#include "tools/capture/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

unsigned capture_seed = 1;

} // namespace

// The capture replaces the calendar time with its --seed.
unsigned vex::intro_seed() {
    return capture_seed;
}

int main(int argc, char** argv) {
    vex::CaptureOptions options;
    std::string error;
    if (!vex::capture_parse(argc, argv, options, error)) {
        std::fprintf(stderr, "vexomarin-capture: %s\n(--help explains the options)\n",
                     error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(vex::CAPTURE_USAGE, stdout);
        return 0;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.out_dir, ec);
    if (ec) {
        std::fprintf(stderr, "vexomarin-capture: cannot make directory %s: %s\n",
                     options.out_dir.c_str(), ec.message().c_str());
        return 1;
    }

    capture_seed = options.seed;
    vex::kit_headless_reset();
    const float dt = options.dt;
    vex::kit_headless_set_timer([dt](int reading) { return reading == 0 ? 0.0f : dt; });
    vex::kit_headless_close_after(options.frames.back());
    vex::kit_headless_on_present([&options](const vex::Bitmap& screen, int frame) {
        if (!std::binary_search(options.frames.begin(), options.frames.end(), frame)) return;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", frame);
        const std::string path = (std::filesystem::path(options.out_dir) / name).string();
        if (!vex::kit_png_write(screen, path.c_str())) {
            std::fprintf(stderr, "vexomarin-capture: cannot write %s\n", path.c_str());
            std::exit(1);
        }
        std::printf("frame %d clock %.6f\n", frame, double(vex::intro_state.clock));
    });
    return vex::intro_main();
}
