/*
 * Copies the latest code and text into static storage that the C getters read, so the returned
 * pointer stays valid but its text changes with the next set.
 */
#include "player/core/last_error.h"

#include <vexomarin/music.h>

#include <cstddef>

namespace vex {

namespace {
char last_error[128];
int last_code;
} // namespace

void set_last_error(int code, const char* text) {
    last_code = code;
    size_t n = 0; // as much as fits, always terminated
    // A 200-character text keeps its first 127.
    for (; n + 1 < sizeof last_error && text[n]; ++n) last_error[n] = text[n];
    last_error[n] = 0;
}

} // namespace vex

extern "C" const char* music_last_error(void) {
    return vex::last_error;
}

extern "C" int music_last_error_code(void) {
    return vex::last_code;
}
