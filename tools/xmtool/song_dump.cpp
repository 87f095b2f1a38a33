/*
 * Turns the song open in the player's view into a JSON object or a readable summary. The view
 * calls take no song handle, so a song must be open there before either is built, and the facts
 * must describe that same song. Both outputs walk the same path: the song's totals, then the
 * patterns, then each instrument with its filled sample slots. Names, tracker and pass length come
 * from the optional facts; without them the JSON leaves those keys out, while the summary still
 * prints empty instrument and sample names.
 */
#include "tools/xmtool/song_dump.h"

#include "base/crc32.h"

#include <vexomarin/song_view.h>

#include <array>

namespace vex::xmtool {

namespace {

// Frames as little-endian bytes, whatever the host.
uint32_t crc32_frames(const int16_t* frames, size_t count) {
    // Splitting by shifts gives the same order on any host: 0x1234 feeds 34 then 12, and -2 feeds
    // FE then FF. The running value goes through each call, so the result is one CRC over the
    // whole byte stream.
    uint32_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t f = static_cast<uint16_t>(frames[i]);
        const uint8_t bytes[2] = {static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8)};
        crc = crc32(bytes, 2, crc);
    }
    return crc;
}

constexpr uint32_t LOOP_NONE = 0;
// A mask, not a value to compare with: flags of 3 still count as on.
constexpr uint32_t ENVELOPE_ON = 1;
constexpr uint32_t PACKED_DELTA = 0xAD;

const char* loop_name(uint32_t type) {
    switch (type) {
    case LOOP_NONE: return "no loop";
    case 1: return "forward loop";
    case 2: return "ping-pong loop";
    default: return "loop type 3";
    }
}

MusicViewSong song() {
    // Zeroed first, so if the view fills nothing the counts are 0 and the loops over them do not
    // run.
    MusicViewSong m{};
    music_view_song(&m);
    return m;
}

MusicViewPattern pattern(uint32_t index) {
    // Zeroed first, so a pattern the view does not fill has null cells, which both outputs take as
    // empty.
    MusicViewPattern p{};
    music_view_pattern(index, &p);
    return p;
}

MusicViewInstrument instrument(uint32_t index) {
    MusicViewInstrument ins{};
    music_view_instrument(index, &ins);
    return ins;
}

// A name as the summary shows it: the trailing spaces that pad many a name field dropped; "" for
// none.
std::string shown(const char* name) {
    // A null name becomes "" here, since a std::string must not be built from null.
    std::string s = name ? name : "";
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// i counts from 0, and slot is the view's slot number, not the position among the filled slots.
std::string sample_name(const SongFacts* facts, uint32_t i, uint32_t slot) {
    return facts ? shown(vex_song_sample_name(facts->song, i, slot)) : "";
}

std::string instrument_name(const SongFacts* facts, uint32_t i) {
    return facts ? shown(vex_song_instrument_name(facts->song, i)) : "";
}

std::string tracker(const SongFacts& facts) {
    VexSongInfo info{};
    vex_song_info(facts.song, &info);
    return shown(info.tracker);
}

} // namespace

std::string format_version_text(uint32_t version) {
    char text[16];
    // Printed in hex because the word holds the version's decimal digits one by one: 0x0110 gives
    // 1.10, where decimal would give 1.16.
    std::snprintf(text, sizeof text, "%x.%02x", version >> 8 & 0xFF, version & 0xFF);
    return text;
}

uint64_t pass_milliseconds(uint64_t frames) {
    // 48000 frames a second are 48 a millisecond; the division drops the rest, so 95 frames give
    // 1.
    return frames / 48;
}

std::string pass_length_text(uint64_t frames) {
    // For example, 3000000 frames are 62500 ms: 1 minute, 62 % 60 = 2 seconds and 500 ms, shown as
    // 1:02.500. Minutes are not carried into hours.
    const uint64_t ms = pass_milliseconds(frames);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 60000),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

uint32_t crc32(const void* data, size_t bytes, uint32_t crc) {
    // crc32_update takes the running value first, so the arguments change places here.
    return crc32_update(crc, data, bytes);
}

// text must be non-null and zero-terminated; names that may be null go through shown first.
std::string json_string(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // Unsigned, so that bytes from 0x80 up compare and print as 128 to 255. A negative char
        // would be widened with its sign and print as eight hex digits.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Each byte is escaped by itself, which keeps the output plain ASCII: 0xE9 becomes the
            // escape for U+00E9, and a two-byte UTF-8 character becomes two escapes. Six
            // characters and the terminator fit in 8.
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

std::string song_json(const SongFacts* facts) {
    std::string j = "{\"ok\": true, \"title\": " + json_string(music_view_title());
    const MusicViewSong m = song();
    // Each call begins with a comma, so a member must already stand before it; the title, written
    // first, sees to that.
    auto field = [&j](const char* name, long long value) {
        j += ", \"";
        j += name;
        j += "\": " + std::to_string(value);
    };
    field("channel_count", m.channel_count);
    field("song_length", m.song_length);
    field("restart_position", m.restart_position);
    field("pattern_count", m.pattern_count);
    field("instrument_count", m.instrument_count);
    field("flags", m.flags);
    field("default_speed", m.default_speed);
    field("default_bpm", m.default_bpm);
    j += ", \"orders\": [";
    for (uint32_t i = 0; i < m.song_length; ++i) j += (i ? ", " : "") + std::to_string(m.orders[i]);
    j += "], \"patterns\": [";
    for (uint32_t p = 0; p < m.pattern_count; ++p) {
        const MusicViewPattern pat = pattern(p);
        // Covers every cell of the pattern: 64 rows of 8 channels are 512 cells. A pattern without
        // cells gives 0, and has_cells tells that apart from a computed checksum.
        const uint32_t crc =
            pat.cells
                ? crc32(pat.cells, size_t{pat.row_count} * m.channel_count * MUSIC_VIEW_CELL_BYTES)
                : 0;
        j += p ? ", " : "";
        j += "{\"rows\": " + std::to_string(pat.row_count) +
             ", \"packed_size\": " + std::to_string(pat.packed_size) +
             ", \"has_cells\": " + (pat.cells ? "true" : "false") +
             ", \"cells_crc32\": " + std::to_string(crc) + "}";
    }
    j += "], \"instruments\": [";
    for (uint32_t i = 0; i < m.instrument_count; ++i) {
        const MusicViewInstrument ins = instrument(i);
        j += i ? ", " : "";
        j += "{\"samples\": [";
        // Slots can be skipped, so the slot number cannot tell whether a comma is due: with only
        // slot 3 filled, its object still needs none.
        bool first = true;
        // Left unset until music_view_sample fills it; its fields are read only after that call
        // returns true.
        MusicViewSample s;
        for (uint32_t slot = 0; slot < MUSIC_VIEW_SAMPLE_SLOTS; ++slot) {
            if (!music_view_sample(i, slot, &s)) continue;
            j += first ? "" : ", ";
            first = false;
            // The checksum also takes in the MUSIC_VIEW_SPARE_FRAMES after the sample's length, so
            // a change in those alters data_crc32 while length stays the same.
            j += "{\"length\": " + std::to_string(s.length) +
                 ", \"loop_start\": " + std::to_string(s.loop_start) +
                 ", \"loop_length\": " + std::to_string(s.loop_length) +
                 ", \"loop_type\": " + std::to_string(s.loop_type) +
                 ", \"volume\": " + std::to_string(s.volume) +
                 ", \"finetune\": " + std::to_string(s.finetune) +
                 ", \"panning\": " + std::to_string(s.panning) +
                 ", \"relative_note\": " + std::to_string(s.relative_note) + ", \"data_crc32\": " +
                 std::to_string(crc32_frames(s.frames, size_t{s.length} + MUSIC_VIEW_SPARE_FRAMES));
            if (facts) j += ", \"name\": " + json_string(sample_name(facts, i, slot).c_str());
            j += "}";
        }
        j += "], \"fadeout\": " + std::to_string(ins.fadeout) +
             ", \"volume_envelope_flags\": " + std::to_string(ins.volume_envelope_flags) +
             ", \"panning_envelope_flags\": " + std::to_string(ins.panning_envelope_flags);
        if (facts) j += ", \"name\": " + json_string(instrument_name(facts, i).c_str());
        j += "}";
    }
    j += "]";
    if (facts) {
        const MusicPass& pass = facts->pass;
        field("duration_ms", static_cast<long long>(pass_milliseconds(pass.frames)));
        j += ", \"loops_to\": ";
        // The loop position is read only when the pass goes back. Both other outcomes give null,
        // so the JSON does not tell a song that ends from one whose end was not found.
        j += pass.end == MUSIC_PASS_GOES_BACK
                 ? "{\"order\": " + std::to_string(pass.loop_order) +
                       ", \"row\": " + std::to_string(pass.loop_row) + "}"
                 : "null";
        j += ", \"tracker\": " + json_string(tracker(*facts).c_str());
    }
    return j + "}\n";
}

void song_print_summary(FILE* out, const SongFacts* facts) {
    const MusicViewSong m = song();
    std::fprintf(out, "title        \"%s\"\n", music_view_title());
    if (facts) {
        std::fprintf(out, "tracker      \"%s\", format version %s\n", tracker(*facts).c_str(),
                     format_version_text(facts->version).c_str());
        const MusicPass& pass = facts->pass;
        std::fprintf(out, "length       %s, one pass of %u rows, ",
                     pass_length_text(pass.frames).c_str(), pass.rows);
        // The length line is still open here; exactly one of the three branches completes it with
        // the newline.
        if (pass.end == MUSIC_PASS_GOES_BACK)
            std::fprintf(out, "then goes back to order %d row %d\n", pass.loop_order,
                         pass.loop_row);
        else if (pass.end == MUSIC_PASS_ENDS)
            std::fprintf(out, "then ends by itself\n");
        else
            std::fprintf(out, "and no end within that time\n");
    }
    std::fprintf(out, "channels     %u\n", m.channel_count);
    std::fprintf(out, "orders       %u, restart at %u:", m.song_length, m.restart_position);
    for (uint32_t i = 0; i < m.song_length; ++i) std::fprintf(out, " %u", m.orders[i]);
    std::fprintf(out, "\npatterns     %u\n", m.pattern_count);
    for (uint32_t p = 0; p < m.pattern_count; ++p) {
        const MusicViewPattern pat = pattern(p);
        // A pattern with cells but no packed data was added for an order the file lacks.
        const char* kind = !pat.cells ? "  (empty)" : pat.packed_size == 0 ? "  (blank)" : "";
        std::fprintf(out, "  %3u  %3u rows%s\n", p, pat.row_count, kind);
    }
    std::fprintf(out, "instruments  %u\n", m.instrument_count);
    for (uint32_t i = 0; i < m.instrument_count; ++i) {
        const MusicViewInstrument ins = instrument(i);
        const uint32_t count = ins.sample_count;
        // Instruments are shown from 1, though the view and the name lookups count from 0.
        // Patterns keep their numbers from 0, which are the ones the order list uses.
        std::fprintf(out,
                     "  %3u  \"%s\" %u sample%s, fade-out %u, volume envelope %s, panning envelope "
                     "%s\n",
                     i + 1, instrument_name(facts, i).c_str(), count, count == 1 ? "" : "s",
                     ins.fadeout, ins.volume_envelope_flags & ENVELOPE_ON ? "on" : "off",
                     ins.panning_envelope_flags & ENVELOPE_ON ? "on" : "off");
        MusicViewSample s;
        for (uint32_t slot = 0; slot < MUSIC_VIEW_SAMPLE_SLOTS; ++slot) {
            if (!music_view_sample(i, slot, &s)) continue;
            // 16-bit is tested first, so packing decides only between the other two. The line
            // stays open for the loop and the remaining values.
            std::fprintf(out, "         \"%s\" %u frames (%s), %s",
                         sample_name(facts, i, slot).c_str(), s.length,
                         s.is_16bit ? "16-bit"
                                    : (s.packing == PACKED_DELTA ? "4-bit packed" : "8-bit"),
                         loop_name(s.loop_type));
            // Start and length, not start and end: 100+50 loops over frames 100 to 149.
            if (s.loop_type != LOOP_NONE) std::fprintf(out, " %u+%u", s.loop_start, s.loop_length);
            std::fprintf(out, ", volume %u, panning %u, finetune %d, relative note %d\n", s.volume,
                         s.panning, s.finetune, s.relative_note);
        }
    }
    std::fprintf(out, "speed        %u ticks per row\n", m.default_speed);
    std::fprintf(out, "tempo        %u bpm\n", m.default_bpm);
    std::fprintf(out, "frequencies  %s\n",
                 m.flags & MUSIC_VIEW_LINEAR_FREQUENCIES ? "linear" : "Amiga");
}

} // namespace vex::xmtool
