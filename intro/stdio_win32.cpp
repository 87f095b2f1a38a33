// Formatting for the size-tuned intro on Windows: the C runtime's own, in place of the portable
// one the mingw-w64 runtime would link in whole (20 KiB for the few "%s" and "%u" the intro
// formats). Keeps the C99 contract the callers rely on: the output always ends in a zero and the
// result is the length the whole text would have.
#include <cstdarg>
#include <cstddef>
#include <cstdio>

extern "C" int __cdecl __mingw_vsnprintf(char* out, size_t size, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = _vscprintf(format, copy);
    va_end(copy);
    if (size > 0) {
        _vsnprintf(out, size - 1, format, args);
        out[length >= 0 && size_t(length) < size ? length : size - 1] = 0;
    }
    return length;
}
