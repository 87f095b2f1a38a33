/*
 * Renders songs block by block through the offline interface and folds the output into running
 * hashes, which are stored and restarted at every chunk boundary. The song bytes come from the
 * fixtures or from files the caller reads off the corpus list. Digests become text through
 * format_line and come back through parse_line, so the two must agree on field order and on
 * hexadecimal.
 */
#include "tests/tools/golden_renders.h"
#include "intro/assets/song/song.h"
#include "player/core/constants.h"
#include "player/offline/offline_mix.h"
#include "tests/songs/songs.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <sstream>

namespace vex::golden {
namespace {

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

struct Fnv1a {
    uint64_t h = FNV_OFFSET;
    // The xor comes before the multiplication, as FNV-1a requires; the product wraps modulo 2^64.
    void byte(uint8_t b) { h = (h ^ b) * FNV_PRIME; }
    // Low byte first by shifting, so the hash doesn't depend on the host's byte order.
    void u16(uint16_t v) {
        byte(static_cast<uint8_t>(v));
        byte(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
};

} // namespace

std::vector<NamedSong> fixture_songs() {
    std::vector<NamedSong> out;
    for (const songs::Song& s : songs::all())
        if (s.plays()) out.push_back({"fixture:" + s.name, s.bytes});
    out.push_back({"intro_song", {intro_song, intro_song + intro_song_size}});
    return out;
}

std::vector<std::filesystem::path> corpus_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With ec, a directory that can't be opened gives an end iterator instead of throwing, so the
    // list stays empty.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".xm" || ext == ".oxm")) files.push_back(e.path());
    }
    // Directory iteration has no specified order.
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<RenderDigest> render_digest(const std::string& name, const std::vector<uint8_t>& song,
                                          std::vector<int16_t>* pcm_out) {
    if (!music_render_open(song.data(), static_cast<uint32_t>(song.size()),
                           SOURCE_MEMORY | MUSIC_NO_LOOP, 25))
        return std::nullopt;
    RenderDigest d{name, 0, {}};
    int16_t block[MUSIC_RENDER_BLOCK_BYTES / 2];
    MusicBlockInfo info;
    Fnv1a pcm, mix, stats;
    while (d.blocks < GOLDEN_MAX_BLOCKS && music_render_block(block, &info)) {
        for (int16_t s : block) pcm.u16(static_cast<uint16_t>(s));
        if (pcm_out) pcm_out->insert(pcm_out->end(), std::begin(block), std::end(block));
        const int32_t* words = offline_mix_words(); // still there
        for (uint32_t i = 0; i < 2 * OUT_BLOCK_FRAMES; ++i)
            mix.u32(static_cast<uint32_t>(words[i]));
        stats.u32(info.position);
        stats.u32(info.levels);
        stats.u32(info.play_time_ms);
        // 600 blocks give chunks of 256, 256 and 88, the last one pushed after the loop.
        if (++d.blocks % GOLDEN_CHUNK_BLOCKS == 0) {
            d.chunks.push_back({pcm.h, mix.h, stats.h});
            // Starting afresh keeps a difference in one chunk out of the hashes of later ones.
            pcm = mix = stats = Fnv1a{};
        }
    }
    if (d.blocks % GOLDEN_CHUNK_BLOCKS != 0) d.chunks.push_back({pcm.h, mix.h, stats.h});
    music_render_close();
    return d;
}

std::string format_line(const RenderDigest& d) {
    std::string line = d.name + " " + std::to_string(d.blocks);
    // A chunk takes 51 characters (a space, three times 16 digits, two colons) plus the
    // terminator.
    char hex[64];
    for (const ChunkDigest& c : d.chunks) {
        std::snprintf(hex, sizeof hex, " %016" PRIx64 ":%016" PRIx64 ":%016" PRIx64, c.pcm, c.mix,
                      c.stats);
        line += hex;
    }
    return line;
}

std::optional<RenderDigest> parse_line(const std::string& line) {
    std::istringstream in(line);
    RenderDigest d;
    if (!(in >> d.name >> d.blocks)) return std::nullopt;
    for (std::string token; in >> token;) {
        ChunkDigest c;
        // One token without three hashes rejects the whole line; a line with no tokens gives a
        // digest without chunks.
        if (std::sscanf(token.c_str(), "%16" SCNx64 ":%16" SCNx64 ":%16" SCNx64, &c.pcm, &c.mix,
                        &c.stats) != 3)
            return std::nullopt;
        d.chunks.push_back(c);
    }
    return d;
}

} // namespace vex::golden
