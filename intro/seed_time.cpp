// The program's seed: the calendar time in whole seconds, so each run twinkles differently.
#include "intro/intro.h"

#include <ctime>

namespace vex {

unsigned intro_seed() {
    return unsigned(std::time(nullptr));
}

} // namespace vex
