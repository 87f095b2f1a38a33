// The seed in a browser: the calendar time, as in the program, unless the page fixes one
// (vexomarin.html?seed=N sets Module.vexSeed) to draw the frames the capture draws.
#include "intro/intro.h"

#include <emscripten.h>

#include <ctime>

namespace vex {

unsigned intro_seed() {
    // clang-format off
    const double fixed = EM_ASM_DOUBLE({
        return typeof Module.vexSeed === 'number' ? Module.vexSeed : -1;
    });
    // clang-format on
    return fixed >= 0 ? unsigned(fixed) : unsigned(std::time(nullptr));
}

} // namespace vex
