// In-memory PNG decoding through stb_image, forced to 4 channels (r, g, b, a bytes).
//
// The bytes are walked chunk by chunk before stb_image sees them: it sizes its buffers from what
// the chunks claim, so a 60-byte file claiming a 2 GiB chunk or a 16384 x 16384 image would
// otherwise cost that much memory before the data is found missing.
#include "kit/kit.h"

#include <cstring>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS vex::KIT_PNG_MAX_SIDE
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace vex {
namespace {

// Deflate cannot expand its input by more than about 1032 to 1: image data that claims more
// pixels than that many times its compressed bytes cannot be there.
constexpr uint64_t DEFLATE_MAX_RATIO = 1040;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// True when every chunk up to IEND (which must be there) lies inside [begin, end), the header's
// size is within the kit's limits and the image data is large enough to hold what the header
// claims.
bool png_chunks_plausible(const uint8_t* begin, const uint8_t* end) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const uint64_t size = uint64_t(end - begin);
    if (size > uint64_t(INT32_MAX)) return false; // the decoder takes an int length
    if (size < 8 || std::memcmp(begin, SIGNATURE, 8) != 0) return false;
    uint64_t at = 8, image_bytes = 0, data_bytes = 0;
    bool header = false;
    while (at + 12 <= size) {
        const uint64_t length = be32(begin + at);
        const uint8_t* type = begin + at + 4;
        if (length > size - at - 12) return false; // claims more than the file holds
        const uint8_t* body = type + 4;
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            const uint64_t w = be32(body), h = be32(body + 4);
            if (w == 0 || h == 0 || w > KIT_PNG_MAX_SIDE || h > KIT_PNG_MAX_SIDE) return false;
            static const uint8_t CHANNELS[7] = {1, 0, 3, 1, 2, 0, 4}; // by colour type
            const uint8_t depth = body[8], colour = body[9];
            const uint64_t channels = colour < 7 ? CHANNELS[colour] : 0;
            if (channels == 0) return false;
            image_bytes = w * h * channels * depth / 8;
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            data_bytes += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return header && image_bytes <= DEFLATE_MAX_RATIO * data_bytes + 64;
        }
        at += 12 + length;
    }
    // No end chunk: the decoder would read a chunk header out of whatever bytes are left, with
    // a length nothing has checked.
    return false;
}

} // namespace

Bitmap* kit_png_decode(const uint8_t* begin, const uint8_t* end) {
    if (!begin || end <= begin || !png_chunks_plausible(begin, end)) return nullptr;
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load_from_memory(begin, int(end - begin), &w, &h, &channels, 4);
    if (!data) return nullptr;
    Bitmap* bmp = kit_bitmap(w, h);
    std::memcpy(bmp->pix, data, size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return bmp;
}

} // namespace vex
