// zlib streams through stb_image's inflater alone, instantiated privately here apart from the PNG
// decoder (png.cpp), so that a program which only inflates carries no PNG code.
#include "kit/kit.h"

#include <climits>

#define STB_IMAGE_STATIC
#define STBI_ONLY_ZLIB
#define STBI_SUPPORT_ZLIB
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace vex {

bool kit_inflate(const uint8_t* begin, const uint8_t* end, uint8_t* out, size_t out_bytes) {
    if (out_bytes > size_t(INT_MAX) || end - begin > INT_MAX) return false;
    // stb_image fails a stream that would run past the buffer, so a full buffer is an exact fit.
    const int got = stbi_zlib_decode_buffer(reinterpret_cast<char*>(out), int(out_bytes),
                                            reinterpret_cast<const char*>(begin), int(end - begin));
    return got >= 0 && size_t(got) == out_bytes;
}

} // namespace vex
