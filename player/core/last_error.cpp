#include "player/core/last_error.h"

#include <vexomarin/music.h>

#include <cstdio>

namespace vex {

namespace {
char last_error[128];
int last_code;
} // namespace

void set_last_error(int code, const char* text) {
    last_code = code;
    std::snprintf(last_error, sizeof last_error, "%s", text);
}

} // namespace vex

extern "C" const char* music_last_error(void) {
    return vex::last_error;
}

extern "C" int music_last_error_code(void) {
    return vex::last_code;
}
