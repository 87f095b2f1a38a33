// PNG writing: one IDAT chunk of unfiltered scanlines, compressed with our own small deflate.
#include "kit/png_encode.h"
#include "base/crc32.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace vex {
namespace {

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
    put_u32be(out, crc32_update(0, out.data() + crc_from, out.size() - crc_from));
}

// Deflate with the fixed Huffman codes and greedy LZ77 matching: a framebuffer that is mostly
// black shrinks to a few kilobytes, with no dependency and a coder short enough to read.
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // Writes the low n bits of v, least significant first.
    void bits(uint32_t v, int n) {
        acc_ |= uint64_t(v) << count_;
        count_ += n;
        while (count_ >= 8) {
            out_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    // Huffman codes go most significant bit first.
    void code(uint32_t c, int n) {
        uint32_t reversed = 0;
        for (int i = 0; i < n; ++i) reversed |= ((c >> i) & 1) << (n - 1 - i);
        bits(reversed, n);
    }
    void flush() {
        if (count_ > 0) out_.push_back(uint8_t(acc_));
        acc_ = 0;
        count_ = 0;
    }

  private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

void put_literal(BitWriter& w, int sym) {
    if (sym < 144)
        w.code(0x30 + uint32_t(sym), 8);
    else if (sym < 256)
        w.code(0x190 + uint32_t(sym - 144), 9);
    else if (sym < 280)
        w.code(uint32_t(sym - 256), 7);
    else
        w.code(0xC0 + uint32_t(sym - 280), 8);
}

constexpr int LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int DIST_BASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void put_match(BitWriter& w, int length, int distance) {
    int l = 28;
    while (LENGTH_BASE[l] > length) --l;
    put_literal(w, 257 + l);
    w.bits(uint32_t(length - LENGTH_BASE[l]), LENGTH_EXTRA[l]);
    int d = 29;
    while (DIST_BASE[d] > distance) --d;
    w.code(uint32_t(d), 5);
    w.bits(uint32_t(distance - DIST_BASE[d]), DIST_EXTRA[d]);
}

constexpr int WINDOW = 32768, MIN_MATCH = 3, MAX_MATCH = 258, MAX_CHAIN = 64;
constexpr int HASH_BITS = 15;

} // namespace

std::vector<uint8_t> kit_zlib_compress(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    BitWriter w(z);
    w.bits(1, 1); // the last block
    w.bits(1, 2); // fixed Huffman codes

    const int n = int(raw.size());
    std::vector<int> head(size_t(1) << HASH_BITS, -1), prev(size_t(n), -1);
    auto hash = [&](int i) {
        const uint32_t v = uint32_t(raw[size_t(i)]) | uint32_t(raw[size_t(i) + 1]) << 8 |
                           uint32_t(raw[size_t(i) + 2]) << 16;
        return (v * 2654435761u) >> (32 - HASH_BITS);
    };
    auto insert = [&](int i) {
        if (i + MIN_MATCH > n) return;
        const uint32_t h = hash(i);
        prev[size_t(i)] = head[h];
        head[h] = i;
    };

    for (int i = 0; i < n;) {
        int best_len = 0, best_dist = 0;
        if (i + MIN_MATCH <= n) {
            const int limit = std::min(MAX_MATCH, n - i);
            int chain = MAX_CHAIN;
            for (int j = head[hash(i)]; j >= 0 && i - j <= WINDOW && chain-- > 0;
                 j = prev[size_t(j)]) {
                int len = 0;
                while (len < limit && raw[size_t(j + len)] == raw[size_t(i + len)]) ++len;
                if (len > best_len) best_len = len, best_dist = i - j;
                if (len == limit) break;
            }
        }
        if (best_len >= MIN_MATCH) {
            put_match(w, best_len, best_dist);
            for (int k = 0; k < best_len; ++k) insert(i + k);
            i += best_len;
        } else {
            put_literal(w, raw[size_t(i)]);
            insert(i);
            ++i;
        }
    }
    put_literal(w, 256); // end of block
    w.flush();
    put_u32be(z, adler32(raw));
    return z;
}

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
    put_chunk(out, "IDAT", kit_zlib_compress(raw));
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
