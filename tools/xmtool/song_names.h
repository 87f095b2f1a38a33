// What the player's loader keeps no copy of: the tracker named in the header and the names of
// the instruments and samples, read straight from the file's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vex::xmtool {

struct SongNames {
    std::string tracker;  // as the header gives it, trailing spaces dropped
    uint32_t version = 0; // the format version word, 0x0104 for 1.04
    struct Instrument {
        std::string name;
        std::vector<std::string> samples; // in the file's order
    };
    std::vector<Instrument> instruments;
};

// Walks the header, the patterns and the instruments as the loader does; bytes missing at the
// end read as zeros, and what the file does not reach has empty names.
SongNames song_names(const std::vector<uint8_t>& file);
// "1.04"
std::string format_version(uint32_t version);

} // namespace vex::xmtool
