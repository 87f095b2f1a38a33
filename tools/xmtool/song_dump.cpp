/*
 * Describes a loaded song either as one JSON object or as a readable summary. Both fetch the
 * song's records through its handle with the same small helpers and walk them in the same order:
 * orders, patterns, then instruments with their sample slots. The JSON form reduces pattern cells
 * and sample frames to checksums, so two loads can be compared without the data itself. Nothing is
 * kept between calls, but the song behind the handle must stay alive during each one.
 */
#include "tools/xmtool/song_dump.h"

#include "base/crc32.h"

#include <array>

namespace vex::xmtool {

namespace {

// Frames as little-endian bytes, whatever the host.
uint32_t crc32_frames(const int16_t* frames, size_t count) {
    // The checksum is carried from frame to frame, so the result equals one taken over all the
    // bytes at once. A frame of -2 is 0xFFFE and goes in as FE, FF.
    uint32_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t f = static_cast<uint16_t>(frames[i]);
        const uint8_t bytes[2] = {static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8)};
        crc = crc32(bytes, 2, crc);
    }
    return crc;
}

constexpr uint32_t LOOP_NONE = 0;
constexpr uint32_t ENVELOPE_ON = 1;
constexpr uint32_t PACKED_DELTA = 0xAD;

// Types 0 to 2 have their own texts; anything else gets the last one.
const char* loop_name(uint32_t type) {
    switch (type) {
    case LOOP_NONE: return "no loop";
    case 1: return "forward loop";
    case 2: return "ping-pong loop";
    default: return "loop type 3";
    }
}

// Slots tried for each instrument; those the handle does not return are skipped.
constexpr uint32_t SAMPLE_SLOTS = 16;
constexpr uint32_t SPARE_FRAMES = 3; // after a sample's last: its guard frame and two spares

VexSongInfo info_of(const SongFacts& facts) {
    // The result code is not looked at: zeroed first, the counts stay 0 and the loops over them do
    // nothing if the call fills nothing in.
    VexSongInfo info{};
    vex_song_info(facts.song, &info);
    return info;
}

VexPattern pattern(const SongFacts& facts, uint32_t index) {
    // Zeroed, so a pattern that is not filled in has null cells and counts as having none.
    VexPattern p{};
    vex_song_pattern(facts.song, index, &p);
    return p;
}

VexInstrument instrument(const SongFacts& facts, uint32_t index) {
    VexInstrument ins{};
    vex_song_instrument(facts.song, index, &ins);
    return ins;
}

// How far one pass reaches: its length, or where the scan stopped in a pass without an end.
uint64_t pass_frames(const VexSongInfo& info) {
    return info.pass_end == VEX_PASS_NO_END ? info.pass_counted : info.pass_frames;
}

} // namespace

std::string format_version_text(uint32_t version) {
    char text[16];
    // Both bytes are printed in hexadecimal, the low one always with two digits: 0x0104 gives 1.04
    // and 0x0110 gives 1.10.
    std::snprintf(text, sizeof text, "%x.%02x", version >> 8 & 0xFF, version & 0xFF);
    return text;
}

uint64_t pass_milliseconds(uint64_t frames) {
    // Multiplied before dividing, or the part of a second would be lost. The rest is cut off:
    // 48047 frames give 1000 ms.
    return frames * 1000 / MUSIC_FRAMES_PER_SECOND;
}

std::string pass_length_text(uint64_t frames) {
    // 3000480 frames are 62510 ms, shown as 1:02.510. Minutes are not split into hours, so 75
    // minutes read 75:00.000.
    const uint64_t ms = pass_milliseconds(frames);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

uint32_t crc32(const void* data, size_t bytes, uint32_t crc) {
    return crc32_update(crc, data, bytes);
}

std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // Unsigned, because a plain char may be negative from 0x80 on, which would spoil both the
        // range test and the hexadecimal digits.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string song_json_failure(const char* reason) {
    return "{\"ok\": false, \"error\": " + json_string(reason) + "}\n";
}

std::string song_json(const SongFacts& facts) {
    const VexSongInfo m = info_of(facts);
    std::string j = "{\"ok\": true, \"title\": " + json_string(m.title_raw);
    // Begins with a comma, so something must already stand before it in the same object.
    auto field = [&j](const char* name, long long value) {
        j += ", \"";
        j += name;
        j += "\": " + std::to_string(value);
    };
    field("channel_count", m.channels);
    field("song_length", m.orders);
    field("restart_position", m.restart_position);
    field("pattern_count", m.patterns);
    field("instrument_count", m.instruments);
    field("flags", m.flags);
    field("default_speed", m.speed);
    field("default_bpm", m.bpm);
    j += ", \"orders\": [";
    for (uint32_t i = 0; i < m.orders; ++i) j += (i ? ", " : "") + std::to_string(m.order_table[i]);
    j += "], \"patterns\": [";
    for (uint32_t p = 0; p < m.patterns; ++p) {
        const VexPattern pat = pattern(facts, p);
        // A pattern without cells gets checksum 0 and no memory is read. Otherwise all cells
        // count: 64 rows of 8 channels are 512 cells. Starting from size_t keeps the product from
        // being worked out in 32 bits.
        const uint32_t crc =
            pat.cells ? crc32(pat.cells, size_t{pat.rows} * m.channels * sizeof(VexCell)) : 0;
        j += p ? ", " : "";
        j += "{\"rows\": " + std::to_string(pat.rows) +
             ", \"packed_size\": " + std::to_string(pat.packed_size) +
             ", \"has_cells\": " + (pat.cells ? "true" : "false") +
             ", \"cells_crc32\": " + std::to_string(crc) + "}";
    }
    j += "], \"instruments\": [";
    for (uint32_t i = 0; i < m.instruments; ++i) {
        const VexInstrument ins = instrument(facts, i);
        j += i ? ", " : "";
        j += "{\"samples\": [";
        // The slot number cannot decide on the comma: with slot 0 empty, the list would begin with
        // one.
        bool first = true;
        VexSample s;
        for (uint32_t slot = 0; slot < SAMPLE_SLOTS; ++slot) {
            // Skipped slots leave no gap in the array, so a sample's place in it is not its slot
            // number.
            if (vex_song_sample(facts.song, i, slot, &s) != VEX_OK) continue;
            j += first ? "" : ", ";
            first = false;
            // The checksum runs past the sample's own length: for 100 frames it reads 103, so the
            // loader must have laid out those extra ones.
            j += "{\"length\": " + std::to_string(s.length) +
                 ", \"loop_start\": " + std::to_string(s.loop_start) +
                 ", \"loop_length\": " + std::to_string(s.loop_length) +
                 ", \"loop_type\": " + std::to_string(s.loop_type) +
                 ", \"volume\": " + std::to_string(s.volume) +
                 ", \"finetune\": " + std::to_string(s.finetune) +
                 ", \"panning\": " + std::to_string(s.panning) +
                 ", \"relative_note\": " + std::to_string(s.relative_note) + ", \"data_crc32\": " +
                 std::to_string(crc32_frames(s.frames, size_t{s.length} + SPARE_FRAMES)) +
                 ", \"name\": " + json_string(s.name) + "}";
        }
        j += "], \"fadeout\": " + std::to_string(ins.fadeout) +
             ", \"volume_envelope_flags\": " + std::to_string(ins.volume_envelope_flags) +
             ", \"panning_envelope_flags\": " + std::to_string(ins.panning_envelope_flags) +
             ", \"name\": " + json_string(ins.name) + "}";
    }
    j += "]";
    // For a pass without an end this is only the time scanned, not a true length.
    field("duration_ms", static_cast<long long>(pass_milliseconds(pass_frames(m))));
    j += ", \"loops_to\": ";
    // Null stands both for a song that ends by itself and for one where no end was found.
    j += m.pass_end == VEX_PASS_GOES_BACK
             ? "{\"order\": " + std::to_string(m.pass_loop_order) +
                   ", \"row\": " + std::to_string(m.pass_loop_row) + "}"
             : "null";
    j += ", \"tracker\": " + json_string(m.tracker);
    return j + "}\n";
}

void song_print_summary(FILE* out, const SongFacts& facts) {
    const VexSongInfo m = info_of(facts);
    std::fprintf(out, "title        \"%s\"\n", m.title_raw);
    std::fprintf(out, "tracker      \"%s\", format version %s\n", m.tracker,
                 format_version_text(facts.version).c_str());
    std::fprintf(out, "length       %s, one pass of %u rows, ",
                 pass_length_text(pass_frames(m)).c_str(), m.pass_rows);
    // The last case refers to the length printed just before, which is then the time scanned.
    if (m.pass_end == VEX_PASS_GOES_BACK)
        std::fprintf(out, "then goes back to order %d row %d\n", m.pass_loop_order,
                     m.pass_loop_row);
    else if (m.pass_end == VEX_PASS_ENDS)
        std::fprintf(out, "then ends by itself\n");
    else
        std::fprintf(out, "and no end within that time\n");
    std::fprintf(out, "channels     %u\n", m.channels);
    std::fprintf(out, "orders       %u, restart at %u:", m.orders, m.restart_position);
    for (uint32_t i = 0; i < m.orders; ++i) std::fprintf(out, " %u", m.order_table[i]);
    std::fprintf(out, "\npatterns     %u\n", m.patterns);
    for (uint32_t p = 0; p < m.patterns; ++p) {
        const VexPattern pat = pattern(facts, p);
        // A pattern with cells but no packed data was added for an order the file lacks.
        const char* kind = !pat.cells ? "  (empty)" : pat.packed_size == 0 ? "  (blank)" : "";
        std::fprintf(out, "  %3u  %3u rows%s\n", p, pat.rows, kind);
    }
    std::fprintf(out, "instruments  %u\n", m.instruments);
    for (uint32_t i = 0; i < m.instruments; ++i) {
        const VexInstrument ins = instrument(facts, i);
        const uint32_t count = ins.samples;
        // Instruments are numbered from 1 here, patterns above from 0. The sample count comes from
        // the instrument's record, while the lines below come from the slots found.
        std::fprintf(out,
                     "  %3u  \"%s\" %u sample%s, fade-out %u, volume envelope %s, panning envelope "
                     "%s\n",
                     i + 1, ins.name, count, count == 1 ? "" : "s", ins.fadeout,
                     ins.volume_envelope_flags & ENVELOPE_ON ? "on" : "off",
                     ins.panning_envelope_flags & ENVELOPE_ON ? "on" : "off");
        VexSample s;
        for (uint32_t slot = 0; slot < SAMPLE_SLOTS; ++slot) {
            if (vex_song_sample(facts.song, i, slot, &s) != VEX_OK) continue;
            // The packing is only looked at for samples that are not 16-bit.
            std::fprintf(out, "         \"%s\" %u frames (%s), %s", s.name, s.length,
                         s.is_16bit ? "16-bit"
                                    : (s.packing == PACKED_DELTA ? "4-bit packed" : "8-bit"),
                         loop_name(s.loop_type));
            // Start and length, not start and end: 100+50 covers frames 100 to 149.
            if (s.loop_type != LOOP_NONE) std::fprintf(out, " %u+%u", s.loop_start, s.loop_length);
            std::fprintf(out, ", volume %u, panning %u, finetune %d, relative note %d\n", s.volume,
                         s.panning, s.finetune, s.relative_note);
        }
    }
    std::fprintf(out, "speed        %u ticks per row\n", m.speed);
    std::fprintf(out, "tempo        %u bpm\n", m.bpm);
    std::fprintf(out, "frequencies  %s\n", m.linear ? "linear" : "Amiga");
}

} // namespace vex::xmtool
