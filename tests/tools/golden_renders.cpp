#include "tests/tools/golden_renders.h"
#include "intro/assets/song/song.h"
#include "player/core/constants.h"
#include "player/offline/offline_mix.h"
#include "player/song/module.h"
#include "xmbuild/xm_builder.h"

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
    void byte(uint8_t b) { h = (h ^ b) * FNV_PRIME; }
    void u16(uint16_t v) {
        byte(static_cast<uint8_t>(v));
        byte(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
};

// Deterministic noise, so interpolation sees every kind of neighbour.
std::vector<int16_t> noise16(uint32_t frames, uint32_t seed) {
    std::vector<int16_t> v(frames);
    for (int16_t& f : v) {
        seed = seed * 1664525u + 1013904223u;
        f = static_cast<int16_t>(seed >> 16);
    }
    return v;
}
std::vector<int8_t> noise8(uint32_t frames, uint32_t seed) {
    std::vector<int8_t> v(frames);
    for (int8_t& f : v) {
        seed = seed * 1664525u + 1013904223u;
        f = static_cast<int8_t>(seed >> 24);
    }
    return v;
}

XmSample noise(bool sixteen, uint32_t frames, uint32_t seed) {
    return sixteen ? XmSample::pcm16(noise16(frames, seed)) : XmSample::pcm8(noise8(frames, seed));
}

// Forward, ping-pong, no loop and type 3, one per channel, over a wide range of notes.
std::vector<uint8_t> loop_kinds(bool sixteen) {
    XmBuilder b;
    b.channels(4).order({0});
    b.instrument().sample(noise(sixteen, 2000, 1).loop_forward(500, 1500));
    b.instrument().sample(noise(sixteen, 1000, 2).loop_pingpong(300, 700));
    b.instrument().sample(noise(sixteen, 3000, 3));
    b.instrument().sample(noise(sixteen, 1000, 4).loop(3, 200, 400));
    XmPattern& p = b.pattern(24);
    for (uint32_t row = 0; row < 24; row += 3) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
            const uint8_t note = static_cast<uint8_t>(13 + (row * 7 + ch * 11) % 80);
            p.cell(row, ch, {.note = note, .instrument = static_cast<uint8_t>(ch + 1)});
        }
    }
    return b.build();
}

// High notes on loops of a few frames: steps longer than the loop, forward and mirrored.
std::vector<uint8_t> big_steps() {
    XmBuilder b;
    b.channels(4).order({0});
    b.instrument().sample(XmSample::pcm16(noise16(8, 5)).loop_forward(2, 3).relative_note(40));
    b.instrument().sample(XmSample::pcm16(noise16(6, 6)).loop_pingpong(1, 2).relative_note(40));
    b.instrument().sample(XmSample::pcm8(noise8(50, 7)).relative_note(30));
    b.instrument().sample(XmSample::pcm16(noise16(40, 8)).loop_pingpong(10, 30).relative_note(48));
    XmPattern& p = b.pattern(16);
    for (uint32_t row = 0; row < 16; row += 2) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
            const uint8_t note = static_cast<uint8_t>(60 + (row * 5 + ch * 3) % 37);
            p.cell(row, ch, {.note = note, .instrument = static_cast<uint8_t>(ch + 1)});
        }
    }
    p.cell(5, 0, {.effect = 0x1, .param = 0x40}); // slides past the top of the range
    p.cell(9, 3, {.effect = 0x2, .param = 0x30});
    return b.build();
}

// Gain changes of every kind: volume column, slides, tremolo, panning, cuts, retriggers, key-off
// with envelope and fade-out, notes that take over from sounding ones (the old voice fades and
// plays on silently over its loop).
std::vector<uint8_t> ramps() {
    XmBuilder b;
    b.channels(6).speed(3).bpm(150).order({0});
    b.instrument().sample(noise(true, 3000, 9).loop_forward(100, 2900));
    b.instrument()
        .fadeout(800)
        .volume_envelope({{0, 64}, {8, 20}, {16, 48}, {30, 0}}, ENV_ON | ENV_SUSTAIN, 2)
        .panning_envelope({{0, 0}, {10, 64}, {20, 32}}, ENV_ON)
        .sample(noise(false, 900, 10).loop_pingpong(100, 800));
    XmPattern& p = b.pattern(32);
    for (uint32_t row = 0; row < 32; ++row) {
        const uint8_t note = static_cast<uint8_t>(37 + (row * 5) % 24);
        p.cell(row, 0, {.note = note, .instrument = 1}); // a new note every row
        p.cell(row, 1, {.volume_column = static_cast<uint8_t>(0x10 + (row * 13) % 65)});
        p.cell(row, 2, {.effect = 0xA, .param = row < 16 ? uint8_t{0x0F} : uint8_t{0x70}});
        p.cell(row, 3, {.effect = 0x7, .param = 0x8F});
        p.cell(row, 4, {.effect = 0x8, .param = static_cast<uint8_t>(row * 37)});
    }
    p.cell(0, 1, {.note = 49, .instrument = 1});
    p.cell(0, 2, {.note = 61, .instrument = 1});
    p.cell(0, 3, {.note = 54, .instrument = 2});
    p.cell(0, 4, {.note = 42, .instrument = 1});
    p.cell(0, 5, {.note = 49, .instrument = 2});
    p.cell(6, 5, {.effect = 0xE, .param = 0x93}); // retrigger every 3 ticks
    p.cell(10, 5, {.note = 97});                  // key-off: envelope on, fade-out
    p.cell(14, 5, {.note = 56, .instrument = 2, .effect = 0xE, .param = 0xC1});  // cut on tick 1
    p.cell(18, 5, {.note = 44, .instrument = 2, .effect = 0x1B, .param = 0x42}); // Rxy
    p.cell(22, 5, {.note = 50, .instrument = 2, .effect = 0x1D, .param = 0x21}); // tremor
    p.cell(26, 5, {.note = 97, .effect = 0x19, .param = 0x1F});                  // P: pan slide
    return b.build();
}

// Ping-pong loops played backward under slides, vibrato and sample offsets.
std::vector<uint8_t> backward() {
    XmBuilder b;
    b.channels(3).order({0});
    b.instrument().sample(noise(true, 4000, 11).loop_pingpong(1000, 2000));
    b.instrument().sample(noise(false, 256, 12).loop_pingpong(0, 256));
    XmPattern& p = b.pattern(20);
    p.cell(0, 0, {.note = 73, .instrument = 1});
    p.cell(0, 1, {.note = 61, .instrument = 2});
    p.cell(0, 2, {.note = 49, .instrument = 1, .effect = 0x9, .param = 0x0C});
    for (uint32_t row = 1; row < 20; ++row) {
        p.cell(row, 0, {.effect = 0x4, .param = 0x6C});
        p.cell(row, 1, {.effect = row % 4 < 2 ? uint8_t{1} : uint8_t{2}, .param = 0x18});
    }
    p.cell(8, 2, {.note = 85, .instrument = 1, .effect = 0x9, .param = 0x0F});
    p.cell(14, 2, {.note = 37, .instrument = 2, .effect = 0x9, .param = 0x01});
    return b.build();
}

// Many loud voices: the 32-bit sums saturate at both limits.
std::vector<uint8_t> saturation() {
    XmBuilder b;
    b.channels(32).order({0});
    b.instrument().sample(XmSample::square16(64, 32767).loop_forward(0, 64).panning(0));
    b.instrument().sample(XmSample::square16(96, -32767).loop_pingpong(0, 96).panning(255));
    b.instrument().sample(XmSample::pcm16(noise16(500, 13)).loop_forward(0, 500));
    XmPattern& p = b.pattern(12);
    for (uint32_t ch = 0; ch < 32; ++ch) {
        p.cell(0, ch,
               {.note = static_cast<uint8_t>(49 + ch % 3), .instrument = uint8_t(1 + ch % 3)});
        p.cell(6, ch, {.note = 61, .instrument = uint8_t(1 + (ch + 1) % 3)});
    }
    return b.build();
}

// Frequencies that round to 0 Hz: the mixer's fallback step, in both frequency modes.
std::vector<uint8_t> fallback_step(bool linear) {
    XmBuilder b;
    b.channels(3).flags(linear ? 1 : 0).order({0});
    b.instrument().sample(noise(true, 2000, 14).loop_forward(0, 2000).relative_note(-128));
    b.instrument().sample(noise(true, 2000, 15).loop_pingpong(0, 2000));
    XmPattern& p = b.pattern(16);
    p.cell(0, 0, {.note = 1, .instrument = 1});
    p.cell(0, 1, {.note = 1, .instrument = 2});
    p.cell(0, 2, {.note = 49, .instrument = 2, .effect = 0x0, .param = 0x37}); // arpeggio
    for (uint32_t row = 1; row < 16; ++row) p.cell(row, 1, {.effect = 0x2, .param = 0xFF});
    return b.build();
}

} // namespace

std::vector<NamedSong> fixture_songs() {
    std::vector<NamedSong> songs;
    songs.push_back({"fixture:loops16", loop_kinds(true)});
    songs.push_back({"fixture:loops8", loop_kinds(false)});
    songs.push_back({"fixture:big_steps", big_steps()});
    songs.push_back({"fixture:ramps", ramps()});
    songs.push_back({"fixture:backward", backward()});
    songs.push_back({"fixture:saturation", saturation()});
    songs.push_back({"fixture:fallback_linear", fallback_step(true)});
    songs.push_back({"fixture:fallback_amiga", fallback_step(false)});
    songs.push_back({"intro_song", {intro_song, intro_song + intro_song_size}});
    return songs;
}

std::vector<std::filesystem::path> corpus_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".xm" || ext == ".oxm")) files.push_back(e.path());
    }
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
        if (++d.blocks % GOLDEN_CHUNK_BLOCKS == 0) {
            d.chunks.push_back({pcm.h, mix.h, stats.h});
            pcm = mix = stats = Fnv1a{};
        }
    }
    if (d.blocks % GOLDEN_CHUNK_BLOCKS != 0) d.chunks.push_back({pcm.h, mix.h, stats.h});
    music_render_close();
    return d;
}

std::string format_line(const RenderDigest& d) {
    std::string line = d.name + " " + std::to_string(d.blocks);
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
        if (std::sscanf(token.c_str(), "%16" SCNx64 ":%16" SCNx64 ":%16" SCNx64, &c.pcm, &c.mix,
                        &c.stats) != 3)
            return std::nullopt;
        d.chunks.push_back(c);
    }
    return d;
}

} // namespace vex::golden
