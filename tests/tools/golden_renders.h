// Digests of offline renders, for checking that faster rendering code keeps every output byte.
//
// A render is cut into chunks of GOLDEN_CHUNK_BLOCKS blocks; each chunk has a 64-bit FNV-1a hash
// of its PCM bytes (little-endian), one of the 32-bit mix words behind them (a sum off by one
// rarely shows in the 16-bit output) and one of its block statistics, so a mismatch names the
// chunk where it starts and what differs. Songs are rendered as `xmtool render` does by default (no
// loop), but capped at GOLDEN_MAX_BLOCKS so looping test modules stay quick.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vex::golden {

constexpr uint64_t GOLDEN_CHUNK_BLOCKS = 256;
constexpr uint64_t GOLDEN_MAX_BLOCKS = 4096;

struct ChunkDigest {
    uint64_t pcm;
    uint64_t mix;
    uint64_t stats;
    bool operator==(const ChunkDigest&) const = default;
};

struct RenderDigest {
    std::string name;
    uint64_t blocks = 0;
    std::vector<ChunkDigest> chunks;
};

struct NamedSong {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The repository's songs that play (tests/songs), named "fixture:NAME", and the intro's song.
std::vector<NamedSong> fixture_songs();
// Every .xm and .oxm file of the corpus directory, sorted by name; empty when it is absent.
std::vector<std::filesystem::path> corpus_files(const std::filesystem::path& dir);

// Nothing when the song does not load. With pcm, the rendered frames are kept there too.
std::optional<RenderDigest> render_digest(const std::string& name, const std::vector<uint8_t>& song,
                                          std::vector<int16_t>* pcm = nullptr);

// One line per render: name, block count, then pcm:mix:stats per chunk, in hexadecimal.
std::string format_line(const RenderDigest& d);
std::optional<RenderDigest> parse_line(const std::string& line);

} // namespace vex::golden
