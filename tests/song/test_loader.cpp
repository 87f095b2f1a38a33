/*
 * Builds small XM songs in memory, changes one thing about each and checks what the loader makes
 * of it. An XmBuilder collects the song and the SongTest fixture loads it, after which a test
 * looks at the module, the playback state or the failure of that last load, so results have to be
 * read before the next load. Rules with many boundary values run as parameter tables, the others
 * as single tests. Two tests call xm_load themselves, because they need the source's position or
 * the heap's use, and then own the source and the heap. The last test exercises the heap alone.
 */
#include "player/engine/channel.h"
#include "player/engine/mixer.h"
#include "player/playback/state.h"
#include "player/song/heap.h"
#include "player/song/loader.h"
#include "player/song/source.h"

#include "tests/song/song_test.h"

#include <vexomarin/music_sync.h>

#include <functional>
#include <memory>

namespace vex::test {
namespace {

// A small valid song to start each case from.
XmBuilder base_song() {
    // Each call of pattern() or instrument() appends one, so an instrument that a test adds to
    // this song is number 2 in messages and index 1 in the module. That is why a case that adds 17
    // samples expects a complaint about instrument 2.
    XmBuilder b;
    b.channels(4).order({0});
    b.pattern(4).cell(0, 0, {.note = 49, .instrument = 1});
    b.instrument().sample(XmSample::square8(16));
    return b;
}

// One change to the base song and its expected outcome. The reason stays empty for the songs that
// load, and it is compared for them too, so a successful load has to leave no failure text behind.
struct HeaderCase {
    const char* name;
    std::function<void(XmBuilder&)> edit;
    bool loads;
    const char* reason = ""; // music_last_error afterwards
};

class HeaderChecks : public SongTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderChecks, LoadOrFailAsValidated) {
    XmBuilder b = base_song();
    GetParam().edit(b);
    EXPECT_EQ(load(b), GetParam().loads);
    EXPECT_STREQ(loaded().failure.text, GetParam().reason);
}

// The limits are tested on both sides: 256 orders load and 257 do not, 64 channels load and 65 do
// not. The id text and the version cause no failure by themselves; they only change the words when
// something else fails, and a wrong id text wins over a wrong version. The last argument turns the
// case name into the test's name, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderChecks,
    ::testing::Values(
        HeaderCase{"base", [](XmBuilder&) {}, true},
        HeaderCase{"song_length_256", [](XmBuilder& b) { b.order(std::vector<uint8_t>(256, 0)); },
                   true},
        HeaderCase{"song_length_0", [](XmBuilder& b) { b.song_length(0); }, false,
                   "song length 0 (1 to 256 allowed)"},
        HeaderCase{"song_length_257", [](XmBuilder& b) { b.song_length(257); }, false,
                   "song length 257 (1 to 256 allowed)"},
        HeaderCase{"no_patterns", [](XmBuilder& b) { b.pattern_count(0); }, false, "no patterns"},
        HeaderCase{"channels_64", [](XmBuilder& b) { b.channels(64); }, true},
        HeaderCase{"channels_65", [](XmBuilder& b) { b.channels(65); }, false,
                   "65 channels (1 to 64 allowed)"},
        HeaderCase{"channels_0", [](XmBuilder& b) { b.channels(0); }, false,
                   "0 channels (1 to 64 allowed)"},
        HeaderCase{"channels_0x0100", [](XmBuilder& b) { b.channels(0x0100); }, false,
                   "256 channels (1 to 64 allowed)"},
        HeaderCase{"no_signature_needed", [](XmBuilder& b) { b.id_text("Not a module at all"); },
                   true},
        HeaderCase{"samples_17", [](XmBuilder& b) { b.instrument().sample_count(17); }, false,
                   "more than 16 samples in instrument 2"},
        HeaderCase{"not_a_module_and_failing", [](XmBuilder& b) { b.id_text("Hello").channels(0); },
                   false, "not an XM module"},
        // The version is not looked at; a failure names it (1.02 and 1.03 lay their patterns
        // and instruments out otherwise).
        HeaderCase{"version_1_02", [](XmBuilder& b) { b.version(0x0102); }, true},
        HeaderCase{"version_1_03", [](XmBuilder& b) { b.version(0x0103); }, true},
        HeaderCase{"version_1_05", [](XmBuilder& b) { b.version(0x0105); }, true},
        HeaderCase{"version_1_02_failing", [](XmBuilder& b) { b.version(0x0102).channels(0); },
                   false, "XM version 1.02 (1.04's layout is read): 0 channels (1 to 64 allowed)"},
        HeaderCase{"not_a_module_of_another_version",
                   [](XmBuilder& b) { b.id_text("Hello").version(0x0102).channels(0); }, false,
                   "not an XM module"},
        HeaderCase{"empty_file", [](XmBuilder& b) { b.truncate(0); }, false, "not an XM module"}),
    [](const auto& info) { return std::string(info.param.name); });

// 0x0104 is 260, far above the 64 channels allowed, yet it loads as 4 because the check sees the
// low byte. The table's 0x0100 has a low byte of 0 and is refused, with the whole word, 256, in
// its message. The module keeps both numbers.
TEST_F(SongTest, ChannelWordUsesItsLowByteOnly) {
    XmBuilder b = base_song();
    b.channels(0x0104);
    ASSERT_TRUE(load(b));
    EXPECT_EQ(loaded_module().channel_count, 4u);
    EXPECT_EQ(loaded_module().file_channel_count, 0x0104);
}

TEST_F(SongTest, InstrumentWordUsesItsLowByteOnly) {
    XmBuilder b = base_song();
    b.instrument().fadeout(7).sample(XmSample::square8(8));
    // The low byte of 0x0102 is 2, which matches the two instruments present, so the second one is
    // read: its fadeout of 7 arrives doubled as 14. Unlike the channel count, instrument_count in
    // the module keeps the whole word, 258, so it can't serve as the number of instruments read.
    b.instrument_count(0x0102);
    ASSERT_TRUE(load(b));
    EXPECT_EQ(loaded_module().instrument_count, 0x0102);
    EXPECT_EQ(loaded_module().instruments[1].fadeout, 14);
}

TEST_F(SongTest, StateIsSetToTheSongsStart) {
    XmBuilder b = base_song();
    b.channels(3).speed(5).bpm(125);
    ASSERT_TRUE(load(b));
    // At 125 beats a minute a tick lasts 2.5 / 125 = 0.02 seconds, which is 960 frames at 48000 a
    // second. With tick, samples_left, next_order and next_row at 0, the first render begins at
    // row 0 of the first order.
    EXPECT_EQ(loaded_play().song.samples_per_tick, 960u);
    EXPECT_EQ(loaded_play().song.speed, 5);
    EXPECT_EQ(loaded_play().song.global_volume, 64);
    EXPECT_EQ(loaded_play().song.tick, 0);
    EXPECT_EQ(loaded_play().song.samples_left, 0u);
    EXPECT_EQ(loaded_play().song.next_order, 0);
    EXPECT_EQ(loaded_play().song.next_row, 0);
    // Voices come in pairs: channel k owns 2k and 2k + 1 and starts on the even one. For channel 2
    // these are voices 4 and 5. The current voice starts with a step of 1 and its partner with 0.
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(loaded_play().channels[k].voice, &loaded_play().voices[2 * k]);
        EXPECT_EQ(loaded_play().voices[2 * k].step_integer, 1u);
        EXPECT_EQ(loaded_play().voices[2 * k + 1].step_integer, 0u);
    }
}

TEST_F(SongTest, OrdersPastTheFilesPatternsGetBlankPatterns) {
    XmBuilder b;
    // The highest order, 12, decides the count: 13 patterns, though the file holds 10. Patterns 10
    // and 11 are named by no order and still get 64 blank rows, so an index up to the highest
    // order finds a pattern.
    b.channels(2).order({0, 12, 3});
    for (int p = 0; p < 10; ++p) b.pattern(8).cell(0, 1, {.note = static_cast<uint8_t>(p + 1)});
    ASSERT_TRUE(load(b));
    ASSERT_EQ(loaded_module().pattern_count, 13);
    for (int p = 10; p < 13; ++p) {
        const Pattern& pat = loaded_module().patterns[p];
        EXPECT_EQ(pat.row_count, 64);
        EXPECT_EQ(pat.packed_size, 0);
        ASSERT_NE(pat.cells, nullptr);
        for (int i = 0; i < 64 * 2; ++i) ASSERT_EQ(pat.cells[i].note, 0);
    }
    // Cells lie row after row, one per channel, so with two channels index 1 is row 0, channel 1.
    // Pattern 9 wrote note 9 + 1 = 10 there, which shows that adding blank patterns left the last
    // real one alone.
    EXPECT_EQ(loaded_module().patterns[9].cells[1].note, 10);
}

struct PatternCase {
    const char* name;
    std::function<void(XmPattern&)> edit;
    bool loads;
};

class PatternChecks : public SongTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternChecks, RowCountIsCheckedOnlyWithCells) {
    XmBuilder b;
    b.channels(1).order({0});
    // pattern() hands out a reference into the builder, so a case can assign a whole new XmPattern
    // in place of the one-row pattern made here.
    GetParam().edit(b.pattern(1));
    EXPECT_EQ(load(b), GetParam().loads);
}

// A row count outside 1 to 256 fails the load when packed data follows: 257 rows with cells, or 0
// rows with one byte of data. Without data the count is not checked, so even 999 rows load.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternChecks,
    ::testing::Values(PatternCase{"rows_256", [](XmPattern& p) { p = XmPattern(256); }, true},
                      PatternCase{"rows_257", [](XmPattern& p) { p = XmPattern(257); }, false},
                      PatternCase{"rows_0_with_data",
                                  [](XmPattern& p) { p.row_count(0).packed_size(1); }, false},
                      PatternCase{"rows_0_empty",
                                  [](XmPattern& p) {
                                      p = XmPattern(0);
                                      p.empty();
                                  },
                                  true},
                      PatternCase{"rows_999_empty",
                                  [](XmPattern& p) {
                                      p = XmPattern(999);
                                      p.empty();
                                  },
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// A pattern that the file holds without data is not filled in as a pattern missing from the file
// is: its cells stay null and its row count is kept, here 0. Code that walks the cells has to
// allow for the null pointer.
TEST_F(SongTest, EmptyPatternKeepsItsRowCountAndNoCells) {
    XmBuilder b;
    b.channels(2).order({0, 1});
    b.pattern(0).empty();
    b.pattern(2);
    ASSERT_TRUE(load(b));
    EXPECT_EQ(loaded_module().patterns[0].row_count, 0);
    EXPECT_EQ(loaded_module().patterns[0].cells, nullptr);
    EXPECT_EQ(loaded_module().patterns[1].row_count, 2);
    EXPECT_NE(loaded_module().patterns[1].cells, nullptr);
}

class Packing : public SongTest, public ::testing::WithParamInterface<XmPacking> {};

TEST_P(Packing, EveryEncodingUnpacksToTheSameCells) {
    XmBuilder b;
    b.channels(3).order({0});
    b.instrument();
    b.instrument();
    b.instrument();
    // The song has three instruments, so instrument 3 in the last cell is the highest that
    // survives and 5 becomes 0, while the rest of that cell is kept. Effect 33 and volume column
    // 0xF1 pass through unchanged.
    const XmCell cells[] = {
        {.note = 49, .instrument = 1, .volume_column = 0x40, .effect = 0x0F, .param = 6},
        {.note = 97},
        {.instrument = 5, .effect = 1}, // above the instrument count: stored as 0
        {.volume_column = 0x10, .param = 0x20},
        {.note = 96, .instrument = 3, .volume_column = 0xF1, .effect = 33, .param = 0xFF},
    };
    XmPattern& p = b.pattern(2).packing(GetParam());
    // Cell i goes to row i / 3, channel i % 3, which is also index i of the unpacked array: cell 4
    // lands in row 1, channel 1. Index 5 is written by nobody and has to come out blank.
    for (int i = 0; i < 5; ++i)
        p.cell(static_cast<uint32_t>(i / 3), static_cast<uint32_t>(i % 3), cells[i]);
    ASSERT_TRUE(load(b));
    const Cell* got = loaded_module().patterns[0].cells;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].note, cells[i].note);
        EXPECT_EQ(got[i].instrument, i == 2 ? 0 : cells[i].instrument);
        EXPECT_EQ(got[i].volume_column, cells[i].volume_column);
        EXPECT_EQ(got[i].effect, cells[i].effect);
        EXPECT_EQ(got[i].param, cells[i].param);
    }
    EXPECT_EQ(got[5].note, 0); // the unset cell
}

INSTANTIATE_TEST_SUITE_P(Encodings, Packing,
                         ::testing::Values(XmPacking::mask, XmPacking::mask_always,
                                           XmPacking::full));

TEST_F(SongTest, MaskBitsFiveAndSixAreIgnored) {
    XmBuilder b;
    b.channels(1).order({0});
    // The byte is 0xE1: bit 7 marks it as a mask and bit 0 announces a note. If bits 5 and 6
    // announced anything, the loader would look for bytes that are not there after the 25.
    b.pattern(1).data({0x80 | 0x60 | 0x01, 25});
    ASSERT_TRUE(load(b));
    EXPECT_EQ(loaded_module().patterns[0].cells[0].note, 25);
}

TEST_F(SongTest, HeaderSizeDecidesWherePatternsBegin) {
    // The size counts from offset 60, so the patterns begin at 336, 360 and 1060. A loader that
    // assumed the usual 276 would read the wrong bytes as a pattern header in the last two songs.
    for (uint32_t header_size : {276u, 300u, 1000u}) {
        SCOPED_TRACE(header_size);
        XmBuilder b = base_song();
        b.header_size(header_size);
        ASSERT_TRUE(load(b));
        EXPECT_EQ(loaded_module().patterns[0].cells[0].note, 49);
    }
}

TEST_F(SongTest, InstrumentHeaderSizeIsHonouredBothWays) {
    // A 29-byte header without samples makes the loader step back 4 bytes; a long one is skipped.
    XmBuilder b = base_song();
    // The loader has read 33 bytes, up to and including the sample header size, before it knows
    // that this header ends at 29. Without the step back, the next instrument would be read 4
    // bytes late and the fadeout below would be wrong.
    b.instrument().header_size(29);
    b.instrument().header_size(400).fadeout(3).sample(XmSample::pcm8({1, 2, 3}));
    ASSERT_TRUE(load(b));
    EXPECT_EQ(loaded_module().instruments[2].fadeout, 6);
    ASSERT_NE(loaded_module().instruments[2].samples[0], nullptr);
    // 8-bit samples are widened to 16 bits, so the value 3 is stored as 768.
    EXPECT_EQ(loaded_module().instruments[2].samples[0]->data[2], 3 * 256);
}

struct InstrumentCase {
    const char* name;
    std::function<void(XmInstrument&)> edit;
    bool loads;
};

class InstrumentChecks : public SongTest, public ::testing::WithParamInterface<InstrumentCase> {};

TEST_P(InstrumentChecks, SampleCountAndHeaderSizeAreChecked) {
    XmBuilder b = base_song();
    GetParam().edit(b.instrument());
    EXPECT_EQ(load(b), GetParam().loads);
}

// Returns the instrument so that a case can override a field after the samples are added, as
// sample_count(0x0101) does.
XmInstrument& with_samples(XmInstrument& ins, int n) {
    for (int i = 0; i < n; ++i) ins.sample(XmSample::square8(4));
    return ins;
}

// The count's low byte is what matters, so 0x0101 is taken as one sample and not as 257. A sample
// header size above 40 is refused only where samples use it: 41 fails with one sample and loads
// with none. A shorter size, such as 20, is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentChecks,
    ::testing::Values(
        InstrumentCase{"samples_16", [](XmInstrument& i) { with_samples(i, 16); }, true},
        InstrumentCase{"samples_17", [](XmInstrument& i) { with_samples(i, 17); }, false},
        InstrumentCase{"sample_count_word_0x0101",
                       [](XmInstrument& i) { with_samples(i, 1).sample_count(0x0101); }, true},
        InstrumentCase{"sample_header_41_with_samples",
                       [](XmInstrument& i) { with_samples(i, 1).sample_header_size(41); }, false},
        InstrumentCase{"sample_header_41_without_samples",
                       [](XmInstrument& i) { i.sample_header_size(41); }, true},
        InstrumentCase{"sample_header_20",
                       [](XmInstrument& i) { with_samples(i, 1).sample_header_size(20); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SongTest, ZeroInstrumentsLoad) {
    XmBuilder b;
    b.order({0});
    // With no instruments at all, even instrument 1 is above the count, so the cell stores 0 and
    // can't lead to an instrument that does not exist.
    b.pattern(1).cell(0, 0, {.note = 49, .instrument = 1});
    ASSERT_TRUE(load(b));
    EXPECT_EQ(loaded_module().patterns[0].cells[0].instrument, 0);
}

TEST_F(SongTest, FadeoutIsDoubledInSixteenBits) {
    // 0x7FFF is the largest value that doubles without loss, to 0xFFFE. 0x8000 would become
    // 0x10000, whose low 16 bits are 0, so the result wraps and is not held at the maximum.
    for (auto [file, loaded] :
         {std::pair<uint16_t, uint16_t>{0x7FFF, 0xFFFE}, {0x8000, 0}, {1, 2}}) {
        XmBuilder b = one_pattern_song();
        b.instrument().fadeout(file).sample(XmSample::square8(4));
        ASSERT_TRUE(load(b));
        EXPECT_EQ(loaded_module().instruments[0].fadeout, loaded) << file;
    }
}

TEST_F(SongTest, EnvelopesNeedTwoPointsAndValuesAreClampedTo64) {
    XmBuilder b = one_pattern_song();
    // The values 200 and 65 both come back as 64, while times are left alone. The panning envelope
    // has a single point, so its flags are cleared although the file switches it on; the point
    // itself is still copied.
    b.instrument()
        .volume_envelope({{0, 64}, {10, 200}, {20, 65}}, ENV_ON | ENV_SUSTAIN, 1)
        .panning_envelope({{0, 32}}, ENV_ON)
        .sample(XmSample::square8(4));
    ASSERT_TRUE(load(b));
    const Instrument& ins = loaded_module().instruments[0];
    EXPECT_EQ(ins.volume_envelope_flags, ENV_ON | ENV_SUSTAIN);
    EXPECT_EQ(ins.panning_envelope_flags, 0);
    EXPECT_EQ(ins.volume_point_count, 3);
    EXPECT_EQ(ins.volume_sustain, 1);
    EXPECT_EQ(ins.volume_envelope[1].time, 10);
    EXPECT_EQ(ins.volume_envelope[1].value, 64);
    EXPECT_EQ(ins.volume_envelope[2].value, 64);
    EXPECT_EQ(ins.panning_envelope[0].value, 32);
}

TEST_F(SongTest, InstrumentBytesAreCopiedInFileOrder) {
    XmBuilder b = one_pattern_song();
    // keymap_all has to come before keymap, or it would overwrite key 95. The map is copied as it
    // stands, even where it says 1 in an instrument with one sample. Four different vibrato values
    // make a swapped pair of fields show up.
    b.instrument().keymap_all(1).keymap(95, 0).vibrato(2, 3, 4, 5).sample(XmSample::square8(4));
    ASSERT_TRUE(load(b));
    const Instrument& ins = loaded_module().instruments[0];
    EXPECT_EQ(ins.keymap[0], 1);
    EXPECT_EQ(ins.keymap[95], 0);
    EXPECT_EQ(ins.vibrato_type, 2);
    EXPECT_EQ(ins.vibrato_sweep, 3);
    EXPECT_EQ(ins.vibrato_depth, 4);
    EXPECT_EQ(ins.vibrato_rate, 5);
}

TEST_F(SongTest, TitleKeepsPrintableBytesOnly) {
    struct Case {
        std::string name;
        const char* title;
    };
    // Bytes from 0x20 to 0x7F are kept, so 0x1F and 0x80 just outside are dropped and 0x7F stays;
    // trailing spaces are not trimmed. The first literal is split because a hex escape takes in
    // all hex digits after it: written together, \x1F and b would be one escape.
    for (const Case& c :
         {Case{std::string("a\x1F"
                           "b\x80"
                           "c\xE9"
                           "d"),
               "abcd"},
          Case{std::string(20, ' '), "                    "}, Case{std::string("\x7F~ "), "\x7F~ "},
          Case{std::string("\x01\x02"), ""}}) {
        XmBuilder b = base_song();
        b.name(c.name);
        ASSERT_TRUE(load(b));
        EXPECT_STREQ(loaded().failure.title, c.title);
    }
}

TEST_F(SongTest, FailedLoadStillSetsTheTitleAndFreesTheHeap) {
    XmBuilder b = base_song();
    // The title has to be stored before the song length is checked, so that a refused song can
    // still be named. The song pointer stays null.
    b.name("broken").song_length(0);
    EXPECT_FALSE(load(b));
    EXPECT_STREQ(loaded().failure.title, "broken");
    EXPECT_EQ(loaded().song, nullptr);
}

TEST_F(SongTest, OnePassReadsExactlyTheFile) {
    XmBuilder b = base_song();
    b.pattern(0).empty();
    b.instrument().header_size(29);
    b.instrument().sample(XmSample::pcm16({1, -1})).sample(XmSample::packed4({}, {1, 2, 3}));
    const std::vector<uint8_t> bytes = b.build();
    SongHeap* heap = heap_create();
    LoadFailure failure;
    VexSong song{};
    auto source = std::make_unique<InputSource>();
    src_setup(*source, bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY);
    EXPECT_TRUE(xm_load(*source, heap, song, failure));
    // The position equals the size only if the seeks and steps back add up, including the one
    // after the 29-byte header, and if 8-bit, 16-bit and packed samples each consume just their
    // own bytes. It has to be read before src_close.
    EXPECT_EQ(source->position, static_cast<int64_t>(bytes.size()));
    src_close(*source);
    heap_destroy(heap);
}

TEST_F(SongTest, SmallFileClaimingGigabytesFailsWithinTheHeapLimit) {
    // Sample blocks are allocated from the headers before any length is checked against the data.
    for (uint32_t frames : {0xFFFFFFFFu, 0x08000000u, 0x01000000u}) {
        SCOPED_TRACE(frames);
        XmBuilder b = one_pattern_song(); // without a pattern the load would end before
        XmInstrument& ins = b.instrument();
        // Sixteen headers claim the length with no data behind them. Even the smallest,
        // 0x01000000, is 16 MiB each and 256 MiB together; the largest comes to almost 64 GiB, a
        // sum that does not fit in 32 bits.
        for (int j = 0; j < 16; ++j) ins.sample(XmSample::header_only(0).length_bytes(frames));
        const std::vector<uint8_t> bytes = b.build();
        ASSERT_LT(bytes.size(), 10240u);
        SongHeap* heap = heap_create();
        LoadFailure failure;
        VexSong song{};
        auto source = std::make_unique<InputSource>();
        src_setup(*source, bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY);
        EXPECT_FALSE(xm_load(*source, heap, song, failure));
        EXPECT_EQ(failure.code, VEX_ERROR_TOO_LARGE);
        src_close(*source);
        // A failed xm_load leaves the heap to its caller, so its use can still be measured here,
        // and it has to be destroyed here.
        EXPECT_LE(heap_bytes_used(heap), SONG_HEAP_LIMIT);
        heap_destroy(heap);
    }
}

// Where each part of a file begins, walked as the format lays it out: two patterns, then an
// instrument of two samples and one of one.
struct Layout {
    size_t pattern[2], instrument[2], sample_headers[2], data[2][2], end;
};

// Trusts the sizes in the file and checks no bounds, so it may be given only whole files of the
// shape above; a third sample in an instrument would write past data. The entry for the missing
// second sample of instrument 2 stays 0.
Layout layout_of(const std::vector<uint8_t>& f) {
    auto u16 = [&](size_t at) { return size_t{f[at]} | size_t{f[at + 1]} << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Layout l{};
    // The header size counts from its own offset, 60. Each pattern then takes its header length
    // plus the packed size at offset 7 of that header.
    size_t at = 60 + u32(60);
    for (size_t& p : l.pattern) {
        p = at;
        at += u32(at) + u16(at + 7);
    }
    for (size_t i = 0; i < 2; ++i) {
        l.instrument[i] = at;
        const size_t samples = u16(at + 27), header_bytes = u32(at + 29);
        at += u32(at);
        l.sample_headers[i] = at;
        // All sample headers of an instrument come before its sample data, so the lengths are
        // gathered first. Two headers of 40 bytes put the first sample's data 80 bytes after the
        // first header.
        std::vector<size_t> lengths;
        for (size_t j = 0; j < samples; ++j) lengths.push_back(u32(at + j * header_bytes));
        at += samples * header_bytes;
        for (size_t j = 0; j < samples; ++j) {
            l.data[i][j] = at;
            at += lengths[j];
        }
    }
    l.end = at;
    return l;
}

// The first frames of the loaded song, looping.
std::vector<int16_t> first_frames() {
    // Two values a frame, left and right. Rendering moves the player on, so a comparison from the
    // song's start needs a fresh load before each call.
    std::vector<int16_t> frames(2 * 8192);
    vex_player_render_s16(loaded().player, frames.data(), 8192);
    return frames;
}

// A file cut short or edited loads as its reads allow. From memory a read past the end delivers
// what is there, a read that finds nothing changes nothing and a seek outside the bytes is
// ignored, so an instrument header's step back from past the end can land in the data again;
// a file has no end, every seek is taken and the missing bytes read as 0. A load that fails
// after the bytes ran out says where they did.
TEST_F(SongTest, ACutFileLoadsAsItsReadsAllow) {
    XmBuilder b;
    b.channels(2).order({0, 1});
    b.pattern(4).cell(0, 0, {.note = 49, .instrument = 1}).cell(3, 1, {.note = 50});
    b.pattern(8).cell(1, 1, {.note = 61, .instrument = 2, .effect = 0xC, .param = 20});
    b.instrument().sample(XmSample::square16(100)).sample(XmSample::square16(100));
    b.instrument().sample(XmSample::square8(64));
    const std::vector<uint8_t> whole = b.build();
    const Layout l = layout_of(whole);
    // Proves that the walk agrees with the builder before its offsets are used; otherwise a cut
    // could fall in another part than its case names.
    ASSERT_EQ(l.end, whole.size());
    ASSERT_TRUE(load_memory(whole));
    const std::vector<int16_t> whole_frames = first_frames();

    auto cut = [&](size_t size) {
        return std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size));
    };
    auto edited = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = whole;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<long>(at));
        return f;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* from_memory; // the failure's words, "" when it loads
        const char* from_file;
        bool plays_as_whole; // from memory: the same records as the whole file
    };
    // A cut at 70 keeps the channel count but loses the pattern count, which fails from both
    // sources. At 100 the counts are complete and 20 order bytes remain, so the song loads. The
    // edited header size is little-endian, 0x10000000, far past the end.
    const Case cases[] = {
        {"cut in the module header's counts", cut(70), "the file ends early in the module header",
         "the file ends early in the module header", false},
        {"cut in the order table", cut(100), "", "", false},
        {"cut in pattern 0's data", cut(l.pattern[0] + 12), "", "", false},
        {"cut in pattern 1's header", cut(l.pattern[1] + 8), "", "", false},
        // The first instrument header finds no byte; its step back lands in pattern 1.
        {"cut after the patterns", cut(l.instrument[0]),
         "the file ends early in the header of instrument 1", "", false},
        {"cut in instrument 1's header", cut(l.instrument[0] + 100), "", "", false},
        {"cut in instrument 1's sample headers", cut(l.sample_headers[0] + 50), "", "", false},
        {"cut in sample 1 of instrument 1", cut(l.data[0][0] + 10), "", "", false},
        {"cut in sample 2 of instrument 1", cut(l.data[0][1] + 10), "", "", false},
        {"cut in instrument 2's header", cut(l.instrument[1] + 100), "", "", false},
        {"cut in the song's last sample", cut(l.data[1][0] + 10), "", "", false},
        // From memory the seek is ignored and the patterns are read from offset 336, as the
        // header's own size would have it; a file is read from far beyond its end.
        {"header size past the end", edited(60, {0x00, 0x00, 0x00, 0x10}), "", "", true},
        {"version 1.02", edited(58, {0x02, 0x01}), "", "", true},
        {"version 1.03", edited(58, {0x03, 0x01}), "", "", true},
        {"version 1.05", edited(58, {0x05, 0x01}), "", "", true},
        {"whole", whole, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_memory(c.file), *c.from_memory == 0);
        EXPECT_STREQ(loaded().failure.text, c.from_memory);
        // These frames belong to the memory load and have to be rendered before load_source
        // replaces the song.
        if (c.plays_as_whole) {
            EXPECT_TRUE(first_frames() == whole_frames);
        }
        const std::string file = write_temp("cut.xm", c.file);
        EXPECT_EQ(load_source(file.c_str(), 0, SOURCE_FILE), *c.from_file == 0);
        EXPECT_STREQ(loaded().failure.text, c.from_file);
        std::remove(file.c_str());
    }
}

TEST(SongHeap, HandsOutZeroedBlocksUpToItsLimit) {
    SongHeap* heap = heap_create();
    ASSERT_NE(heap, nullptr);
    auto* small = static_cast<uint8_t*>(heap_alloc(heap, 100));
    auto* large = static_cast<uint8_t*>(heap_alloc(heap, 1 << 20));
    ASSERT_TRUE(small && large);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(small[i], 0);
    // The step is a little under 4096, so each 4 KiB page of the block is looked at without
    // reading the whole megabyte.
    for (int i = 0; i < (1 << 20); i += 4093) ASSERT_EQ(large[i], 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 16, 0u);
    // The limit covers all blocks together, so a request for the full limit fails once something
    // is in use. SIZE_MAX catches a check that adds the size to the bytes in use and wraps. The
    // exact remainder still fits, and after it not even one byte does.
    EXPECT_EQ(heap_alloc(heap, SONG_HEAP_LIMIT), nullptr);
    EXPECT_EQ(heap_alloc(heap, SIZE_MAX), nullptr);
    EXPECT_NE(heap_alloc(heap, SONG_HEAP_LIMIT - heap_bytes_used(heap)), nullptr);
    EXPECT_EQ(heap_alloc(heap, 1), nullptr);
    EXPECT_EQ(heap_bytes_used(heap), SONG_HEAP_LIMIT);
    heap_destroy(heap);
}

} // namespace
} // namespace vex::test
