/*
 * Builds what a test leaves on disk: a file path made from free-form names, and a WAV file made
 * from samples. The WAV is assembled whole in memory, header first, with each number going through
 * one little-endian helper, then written in a single call. The functions share no state.
 */
#include "tests/support/test_output.h"

#include <fstream>

namespace vex::test {
namespace {

// Appends the low bytes of value, lowest first, whatever the host's byte order: 44100 (0xAC44) in
// 2 bytes gives 44 AC.
void put_le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

} // namespace

std::filesystem::path test_output_path(const std::string& area, const std::string& name) {
    std::string file = name;
    for (char& c : file) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!keep) c = '_';
    }
    const std::filesystem::path dir = std::filesystem::path(VEX_TEST_OUTPUT_DIR) / area;
    std::error_code ec;
    // With ec this reports failure without throwing.
    std::filesystem::create_directories(dir, ec);
    return dir / file;
}

bool write_wav(const std::filesystem::path& path, const std::vector<int16_t>& interleaved,
               uint32_t frames_per_second) {
    const uint32_t data_bytes = static_cast<uint32_t>(interleaved.size() * 2);
    std::string bytes = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: two stereo frames are 8 data bytes, so 44
    // here in a 52-byte file.
    put_le(bytes, 36 + data_bytes, 4);
    bytes += "WAVEfmt ";
    put_le(bytes, 16, 4);                    // format chunk size
    put_le(bytes, 1, 2);                     // PCM
    put_le(bytes, 2, 2);                     // channels
    put_le(bytes, frames_per_second, 4);     // frames per second
    put_le(bytes, frames_per_second * 4, 4); // bytes per second
    put_le(bytes, 4, 2);                     // bytes per frame
    put_le(bytes, 16, 2);                    // bits per sample
    bytes += "data";
    put_le(bytes, data_bytes, 4);
    for (int16_t s : interleaved) put_le(bytes, static_cast<uint16_t>(s), 2);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bool(out);
}

} // namespace vex::test
