// PNG writing for build tools and the frame capture (stb_image_write): 8-bit RGBA. Not part of
// what the intro links.
#ifndef VEXOMARIN_KIT_PNG_ENCODE_H
#define VEXOMARIN_KIT_PNG_ENCODE_H

#include "kit/kit.h"

#include <cstdint>
#include <vector>

namespace vex {

// The complete PNG file of the bitmap; empty when it cannot be encoded.
std::vector<uint8_t> kit_png_encode(const Bitmap& bmp);
// Writes the bitmap as a PNG file; false when the file cannot be written.
bool kit_png_write(const Bitmap& bmp, const char* path);
// The bytes as a zlib stream, the one PNG's image data uses (kit_inflate reads it back).
std::vector<uint8_t> kit_zlib_compress(const std::vector<uint8_t>& raw);

} // namespace vex

#endif
