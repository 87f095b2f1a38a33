// The errors' names, from the one table in <vexomarin/player.h>.
#include <vexomarin/player.h>

namespace {

#define VEX_ERROR_TEXT_ENTRY(name, value, text) text,
constexpr const char* ERROR_TEXTS[] = {VEX_ERRORS(VEX_ERROR_TEXT_ENTRY)};
#undef VEX_ERROR_TEXT_ENTRY
static_assert(sizeof ERROR_TEXTS / sizeof ERROR_TEXTS[0] == VEX_ERROR_COUNT,
              "the errors are numbered 0, 1, 2, ... in the table's order");

} // namespace

extern "C" const char* vex_error_string(int error) {
    // A negative code, or one at or past VEX_ERROR_COUNT, gets the fallback text instead of
    // indexing outside the table, so the result is never null.
    return error >= 0 && error < VEX_ERROR_COUNT ? ERROR_TEXTS[error] : "unknown error";
}
