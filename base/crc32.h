// CRC-32 with zlib's polynomial (reflected 0xEDB88320), as PNG chunks and xmtool's song digests
// use it. Header-only: shared by the kit's PNG writer and the tools.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vex {

inline constexpr std::array<uint32_t, 256> CRC32_TABLE = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}();

// Continues `crc` (0 to start) over the bytes.
inline uint32_t crc32_update(uint32_t crc, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    for (size_t i = 0; i < bytes; ++i) crc = CRC32_TABLE[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace vex
