// In-memory PNG decoding through stb_image, forced to 4 channels (r, g, b, a bytes).
#include "kit/kit.h"

#include <cstring>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace vex {

Bitmap* kit_png_decode(const uint8_t* begin, const uint8_t* end) {
    if (!begin || end <= begin) return nullptr;
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load_from_memory(begin, int(end - begin), &w, &h, &channels, 4);
    if (!data) return nullptr;
    Bitmap* bmp = kit_bitmap(w, h);
    std::memcpy(bmp->pix, data, size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return bmp;
}

} // namespace vex
