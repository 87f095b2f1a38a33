// The repository's songs themselves: that between them they use what songs.h says they do, so an
// edit that drops a command from them is seen, and that each refused one is refused with its
// error, from memory and from a file alike.
#include "player/song/module.h"
#include "tests/songs/songs.h"

#include <vexomarin/player.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

namespace vex::songs {
namespace {

// Letters count on from A as 10, so E is 14 and X, 23 letters after A, is 33. Both keep a
// sub-command in the parameter's high digit.
constexpr uint8_t FX_EXTENDED = 14, FX_XFINE = 33;

// What the playable songs use, gathered from the songs as the loader reads them.
struct Uses {
    // Phrases, each kept once however many songs use it. The test looks them up by exact text, so
    // a phrase changed in gather() must change in its wanted list too.
    std::set<std::string> what;
    void add(const std::string& s) { what.insert(s); }
};

// Serves whole effects and single hex digits alike: 9 gives "9", 14 gives "E" and 33 gives "X".
std::string effect_name(uint8_t e) {
    return std::string(1, e < 10 ? static_cast<char>('0' + e) : static_cast<char>('A' + e - 10));
}

void gather(const Module& m, Uses& u) {
    u.add(m.flags & FLAG_LINEAR_FREQUENCIES ? "linear frequencies" : "Amiga periods");
    for (uint32_t p = 0; p < m.pattern_count; ++p) {
        const Pattern& pattern = m.patterns[p];
        // A pattern may have no cell array; it then adds nothing.
        if (!pattern.cells) continue;
        for (uint32_t i = 0; i < uint32_t{pattern.row_count} * m.channel_count; ++i) {
            const Cell& c = pattern.cells[i];
            if (c.note == 97) u.add("key-off note");
            // E93 has the parameter 0x93, so it is noted as "effect E9". Effect 0 counts only with
            // a parameter, since 0 with 0 is an empty effect field.
            if (c.effect == FX_EXTENDED)
                u.add("effect E" + effect_name(c.param >> 4));
            else if (c.effect == FX_XFINE)
                u.add("effect X" + effect_name(c.param >> 4));
            else if (c.effect != 0 || c.param != 0)
                u.add("effect " + effect_name(c.effect));
            // The high digit picks the command: 30 is a set, 64 is noted as "volume column 6", and
            // a high digit of 0 adds nothing.
            const uint8_t v = c.volume_column >> 4;
            if (v >= 1 && v <= 5) u.add("volume column set");
            if (v >= 6) u.add("volume column " + effect_name(v));
        }
    }
    for (uint32_t i = 0; i < (m.instrument_count & 0xFFu); ++i) {
        const Instrument& ins = m.instruments[i];
        const uint8_t both = ENV_ON | ENV_SUSTAIN | ENV_LOOP;
        // All three flags must be on in the same instrument, while the panning envelope's sustain
        // and loop below may come from two different ones.
        if ((ins.volume_envelope_flags & both) == both) u.add("volume envelope, sustain and loop");
        if ((ins.panning_envelope_flags & (ENV_ON | ENV_SUSTAIN)) == (ENV_ON | ENV_SUSTAIN))
            u.add("panning envelope, sustain");
        if ((ins.panning_envelope_flags & (ENV_ON | ENV_LOOP)) == (ENV_ON | ENV_LOOP))
            u.add("panning envelope, loop");
        if (ins.fadeout) u.add("fade-out");
        if (ins.vibrato_depth) u.add("instrument vibrato");
        for (const Sample* s : ins.samples) {
            // Slots of the sample table can be null.
            if (!s) continue;
            if (s->loop_type == LOOP_FORWARD) u.add("forward loop");
            if (s->loop_type == LOOP_PINGPONG) u.add("ping-pong loop");
            if (s->loop_type == LOOP_NONE) u.add("no loop");
            // Packing is tested before width, so a packed sample counts as 4-bit only and cannot
            // stand in for the 8-bit or 16-bit kind.
            u.add(s->packing == PACKED_DELTA_MARK ? "4-bit packed"
                  : s->is_16bit                   ? "16-bit"
                                                  : "8-bit");
        }
    }
}

TEST(Songs, BetweenThemUseEveryCommandAndKindOfSample) {
    Uses uses;
    std::set<std::string> names;
    for (const Song& s : all()) {
        // Names and descriptions are checked before the refused songs are skipped, so they hold
        // for those as well. insert() gives false for a name already in the set.
        EXPECT_TRUE(names.insert(s.name).second) << "two songs named " << s.name;
        EXPECT_FALSE(s.what.empty()) << s.name;
        if (!s.plays()) continue;
        VexSong* song = nullptr;
        // An assertion, not an expectation, because gather() reads the loaded song next.
        ASSERT_EQ(vex_song_load(s.bytes.data(), s.bytes.size(), &song), VEX_OK) << s.name;
        // The module belongs to the song, so it is read before the song is freed; the set keeps
        // its own strings.
        gather(song->module, uses);
        vex_song_free(song);
    }
    std::vector<std::string> wanted = {"linear frequencies", "Amiga periods", "key-off note",
                                       "volume column set"};
    // E and X are left out because gather() notes them only with their sub-command; the next two
    // lists ask for those.
    for (const char* e : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A",
                          "B", "C", "D", "F", "G", "H", "K", "L", "P", "R", "T"})
        wanted.push_back(std::string("effect ") + e);
    for (const char* x : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E"})
        wanted.push_back(std::string("effect E") + x);
    for (const char* x : {"1", "2"}) wanted.push_back(std::string("effect X") + x);
    // Starts at 6, as 1 to 5 are noted together as "volume column set".
    for (const char* v : {"6", "7", "8", "9", "A", "B", "C", "D", "E", "F"})
        wanted.push_back(std::string("volume column ") + v);
    for (const char* w :
         {"volume envelope, sustain and loop", "panning envelope, sustain",
          "panning envelope, loop", "fade-out", "instrument vibrato", "forward loop",
          "ping-pong loop", "no loop", "8-bit", "16-bit", "4-bit packed"})
        wanted.push_back(w);
    // Each missing phrase fails by itself, so one run names them all; a phrase outside the list
    // does no harm.
    for (const std::string& w : wanted) EXPECT_TRUE(uses.what.count(w)) << "no song uses " << w;
}

TEST(Songs, EachRefusedOneIsRefusedWithItsErrorFromMemoryAndFromAFile) {
    // The codes the songs expect, compared at the end with the list of errors that need a song.
    std::set<int> errors;
    for (const Song& s : all()) {
        if (s.plays()) continue;
        SCOPED_TRACE(s.name);
        errors.insert(s.refusal);
        // An empty vector's data() may be null. Passing a real address with length 0 makes this a
        // test of empty contents and not of a null pointer.
        static const uint8_t nothing = 0;
        VexSong* song = nullptr;
        EXPECT_EQ(vex_song_load(s.bytes.empty() ? &nothing : s.bytes.data(), s.bytes.size(), &song),
                  s.refusal)
            << vex_error_string(s.refusal);
        // A refusal must leave the pointer null, which also gives the file load below the same
        // starting state.
        EXPECT_EQ(song, nullptr);
        // The process id keeps test runs going on at the same time from sharing a file.
        const std::string path =
            ::testing::TempDir() + "vex_songs_" + std::to_string(getpid()) + "_" + s.file_name();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        // A song without bytes still makes a file, an empty one.
        if (!s.bytes.empty()) std::fwrite(s.bytes.data(), 1, s.bytes.size(), f);
        // Closing comes before the load because it flushes the buffered bytes; the loader opens
        // the file by its path and would otherwise find it incomplete.
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(vex_song_load_file(path.c_str(), &song), s.refusal);
        EXPECT_EQ(song, nullptr);
        std::remove(path.c_str());
    }
    // Every error a file's contents can be refused with has a file here.
    for (int e :
         {VEX_ERROR_NOT_XM, VEX_ERROR_NO_PATTERNS, VEX_ERROR_SONG_LENGTH, VEX_ERROR_CHANNELS,
          VEX_ERROR_PATTERN_ROWS, VEX_ERROR_SAMPLE_COUNT, VEX_ERROR_SAMPLE_HEADER,
          VEX_ERROR_SAMPLE_LENGTH, VEX_ERROR_TOO_LARGE, VEX_ERROR_VORBIS})
        EXPECT_TRUE(errors.count(e)) << "no refused song for " << vex_error_string(e);
}

} // namespace
} // namespace vex::songs
