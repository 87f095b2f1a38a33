/*
 * Keeps the latest error text in one static buffer, so a pointer handed out earlier shows later
 * texts too.
 */
#include "player/last_error.h"

#include <vexomarin/music_sync.h>

#include <cstdio>

namespace vex {

namespace {
char last_error[128];
} // namespace

void set_last_error(const char* text) {
    std::snprintf(last_error, sizeof last_error, "%s", text);
}

} // namespace vex

extern "C" const char* music_last_error(void) {
    return vex::last_error;
}
