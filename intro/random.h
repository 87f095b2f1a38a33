// The sparkles' random numbers. Their sequence for a seed is part of the frames, which the Linux
// program, the capture and the page draw alike: natively the C library's rand(); in the browser,
// whose C library has another generator, the GNU C library's built in (random_web.cpp).
#pragma once

#if !defined(__EMSCRIPTEN__)
#include <cstdlib>
#endif

namespace vex {

#if defined(__EMSCRIPTEN__)
void intro_srand(unsigned seed);
int intro_rand();
#else
inline void intro_srand(unsigned seed) {
    std::srand(seed);
}
inline int intro_rand() {
    return std::rand();
}
#endif

} // namespace vex
