// PNG writing with stored deflate blocks: bigger files than a compressor would give, but no
// dependency and bytes that are easy to check by eye.
#include "kit/png_encode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace vex {
namespace {

constexpr size_t STORED_BLOCK_MAX = 65535; // bytes of one stored deflate block

constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> CRC_TABLE = make_crc_table();

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = CRC_TABLE[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put_u32be(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
    put_u32be(out, uint32_t(body.size()));
    const size_t crc_from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put_u32be(out, crc32(out.data() + crc_from, out.size() - crc_from));
}

// The zlib stream of the raw scanlines (each led by filter type 0) in stored blocks.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t n = std::min(STORED_BLOCK_MAX, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    put_u32be(z, adler32(raw));
    return z;
}

} // namespace

std::vector<uint8_t> kit_png_encode(const Bitmap& bmp) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(bmp.h) * (1 + size_t(bmp.w) * 4));
    for (int y = 0; y < bmp.h; ++y) {
        raw.push_back(0);
        const auto* row = reinterpret_cast<const uint8_t*>(bmp.pix + size_t(y) * size_t(bmp.w));
        raw.insert(raw.end(), row, row + size_t(bmp.w) * 4);
    }

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_u32be(ihdr, uint32_t(bmp.w));
    put_u32be(ihdr, uint32_t(bmp.h));
    ihdr.insert(ihdr.end(),
                {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, adaptive filters, no interlace
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", zlib_stored(raw));
    put_chunk(out, "IEND", {});
    return out;
}

bool kit_png_write(const Bitmap& bmp, const char* path) {
    const std::vector<uint8_t> png = kit_png_encode(bmp);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && written;
}

} // namespace vex
