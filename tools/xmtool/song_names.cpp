/*
 * Reads the tracker, the format version and the instrument and sample names from a module's bytes.
 * One offset moves from the header past each pattern and then each instrument, by lengths stored
 * in the data itself. Reads past the end give zero, so a truncated song yields empty names instead
 * of a failure.
 */
#include "tools/xmtool/song_names.h"

#include <cstdio>

namespace vex::xmtool {

namespace {

class Bytes {
  public:
    // Keeps only a reference, so the vector must outlive this object.
    explicit Bytes(const std::vector<uint8_t>& file) : file_(file) {}
    uint32_t u8(uint64_t at) const { return at < file_.size() ? file_[at] : 0; }
    // Low byte first: 04 01 reads as 0x0104.
    uint32_t u16(uint64_t at) const { return u8(at) | u8(at + 1) << 8; }
    uint32_t u32(uint64_t at) const { return u16(at) | u16(at + 2) << 16; }
    // Printable characters only (as the player's title); trailing spaces and zeros dropped.
    std::string text(uint64_t at, uint32_t length) const {
        std::string s;
        for (uint32_t i = 0; i < length; ++i) {
            const uint32_t c = u8(at + i);
            if (c == 0) break;
            s += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    bool reaches(uint64_t at) const { return at < file_.size(); }

  private:
    const std::vector<uint8_t>& file_;
};

constexpr uint32_t MAX_INSTRUMENTS = 256;
constexpr uint32_t MAX_SAMPLES = 16;

} // namespace

SongNames song_names(const std::vector<uint8_t>& file) {
    const Bytes b(file);
    SongNames names;
    names.tracker = b.text(38, 20);
    names.version = b.u16(58);
    // The header's length counts from its own field at 60, so 276 puts the first pattern at 336.
    // 64 bits keep the sums of 32-bit lengths from wrapping.
    uint64_t at = 60 + uint64_t{b.u32(60)};
    const uint32_t patterns = b.u16(70);
    const uint32_t instruments = b.u16(72);
    for (uint32_t p = 0; p < patterns && b.reaches(at); ++p)
        at += uint64_t{b.u32(at)} + b.u16(at + 7); // header, then the packed cells
    for (uint32_t i = 0; i < instruments && i < MAX_INSTRUMENTS; ++i) {
        // Added before the reach check, so instruments past the end keep their place with empty
        // names.
        SongNames::Instrument& ins = names.instruments.emplace_back();
        if (!b.reaches(at)) continue;
        ins.name = b.text(at + 4, 22);
        const uint32_t samples = b.u16(at + 27);
        const uint32_t sample_header = samples > 0 ? b.u32(at + 29) : 0;
        // Moved only now, as the reads above are relative to the instrument's start.
        at += b.u32(at);
        uint64_t data = 0;
        for (uint32_t s = 0; s < samples && s < MAX_SAMPLES; ++s) {
            // The sample headers stand together ahead of the sample data: with 40-byte headers the
            // third begins at + 80. Their lengths are summed to skip the data afterwards.
            const uint64_t h = at + uint64_t{s} * sample_header;
            ins.samples.push_back(b.text(h + 18, 22));
            data += b.u32(h);
        }
        at += uint64_t{samples} * sample_header + data;
    }
    return names;
}

std::string format_version(uint32_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%x.%02x", version >> 8 & 0xFF, version & 0xFF);
    return text;
}

} // namespace vex::xmtool
