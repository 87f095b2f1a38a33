// PNG writing through stb_image_write: 8-bit RGBA, the bitmap's bytes as they are; and its
// zlib coder on its own, for the data the intro carries packed.
#include "kit/png_encode.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdio>

namespace vex {
namespace {

void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::vector<uint8_t> kit_png_encode(const Bitmap& bmp) {
    std::vector<uint8_t> out;
    if (!stbi_write_png_to_func(append, &out, bmp.w, bmp.h, 4, bmp.pix, bmp.w * 4)) out.clear();
    return out;
}

std::vector<uint8_t> kit_zlib_compress(const std::vector<uint8_t>& raw) {
    int size = 0;
    unsigned char* z = stbi_zlib_compress(const_cast<unsigned char*>(raw.data()),
                                          static_cast<int>(raw.size()), &size, 9);
    std::vector<uint8_t> out(z, z + (z ? size : 0));
    STBIW_FREE(z);
    return out;
}

bool kit_png_write(const Bitmap& bmp, const char* path) {
    const std::vector<uint8_t> png = kit_png_encode(bmp);
    if (png.empty()) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && written;
}

} // namespace vex
