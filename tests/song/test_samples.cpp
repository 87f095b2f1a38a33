/*
 * Checks how loading a song turns XM sample headers and sample data into Sample records. Each test
 * builds a one-pattern song in memory, loads it and reads the record back from the loaded module,
 * so a successful load has to come before any look at a sample. One table of cases feeds headers
 * without data, to pin how byte counts become frame counts and how loops are cut or dropped. A
 * second table feeds data and compares the decoded 16-bit frames together with the three entries
 * after them. The remaining tests cover field placement, short headers, leftover bytes, packed
 * data and the length limit.
 */
#include "tests/song/song_test.h"

namespace vex::test {
namespace {

// Indexes and dereferences without a check, so call it only after a load that succeeded with at
// least one sample in the first instrument. The reference points into the loaded module and must
// not be kept past release_loaded.
const Sample& first_sample() {
    return *loaded_module().instruments[0].samples[0];
}

// One header as written to the file and the record expected from it. The inputs are bytes, the
// want_ fields are frames, so the two differ by a factor of two when type has bit 0x10.
struct HeaderCase {
    const char* name;
    uint8_t type;
    uint32_t length, loop_start, loop_length; // in the file, bytes
    uint32_t want_length, want_start, want_loop_length;
    uint8_t want_type;
};

class SampleHeaders : public SongTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(SampleHeaders, AreNormalised) {
    const HeaderCase c = GetParam();
    XmBuilder b = one_pattern_song();
    // The sample carries no data; the lengths and loop come from the header fields alone.
    b.instrument().sample(XmSample::header_only(0)
                              .type_byte(c.type)
                              .length_bytes(c.length)
                              .loop_start_bytes(c.loop_start)
                              .loop_length_bytes(c.loop_length));
    ASSERT_TRUE(load(b));
    const Sample& s = first_sample();
    EXPECT_EQ(s.length, c.want_length);
    EXPECT_EQ(s.loop_start, c.want_start);
    EXPECT_EQ(s.loop_length, c.want_loop_length);
    EXPECT_EQ(s.loop_type, c.want_type);
    EXPECT_EQ(s.is_16bit, (c.type & 0x10) ? 1 : 0);
}

// In halved_16bit the loop of 2000 bytes becomes 1000 frames from frame 100, and is cut to 500 -
// 100 = 400. Odd byte counts round down: 1001, 3 and 5 give 500, 1 and 2. A header that ends up
// without a loop gets start 0 and the whole length as its loop length, whatever the file said.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleHeaders,
    ::testing::Values(
        HeaderCase{"halved_16bit", 0x11, 1000, 200, 2000, 500, 100, 400, LOOP_FORWARD},
        HeaderCase{"odd_16bit_bytes", 0x12, 1001, 3, 5, 500, 1, 2, LOOP_PINGPONG},
        HeaderCase{"zero_loop_length", 0x01, 100, 10, 0, 100, 0, 100, LOOP_NONE},
        HeaderCase{"no_loop_type", 0x00, 100, 10, 20, 100, 0, 100, LOOP_NONE},
        HeaderCase{"start_past_end", 0x01, 100, 150, 20, 100, 0, 100, LOOP_NONE},
        HeaderCase{"loop_past_end", 0x02, 100, 90, 20, 100, 90, 10, LOOP_PINGPONG},
        // A length that start + length would wrap in 32 bits must still be cut.
        HeaderCase{"loop_length_wraps", 0x01, 100, 10, 0xFFFFFFF8u, 100, 10, 90, LOOP_FORWARD},
        HeaderCase{"type_3_kept", 0x03, 100, 10, 20, 100, 10, 20, 3},
        HeaderCase{"empty", 0x01, 0, 0, 0, 0, 0, 0, LOOP_NONE}),
    [](const auto& info) { return std::string(info.param.name); });

// The values all differ, so two swapped fields would show, and the negative ones catch a signed
// byte read as unsigned: -16 would come back as 240.
TEST_F(SongTest, SampleHeaderFieldsLandInTheRecord) {
    XmBuilder b = one_pattern_song();
    b.instrument().sample(
        XmSample::square8(8).volume(33).finetune(-16).panning(200).relative_note(-12).name("xy"));
    ASSERT_TRUE(load(b));
    const Sample& s = first_sample();
    EXPECT_EQ(s.volume, 33);
    EXPECT_EQ(s.finetune, -16);
    EXPECT_EQ(s.panning, 200);
    EXPECT_EQ(s.relative_note, -12);
    EXPECT_EQ(s.packing, 0);
    EXPECT_EQ(s.spare, 'y'); // the second byte of the name
}

TEST_F(SongTest, ShortSampleHeaderLeavesTheRestZero) {
    XmBuilder b = one_pattern_song();
    // Twelve bytes hold just the three 32-bit fields, length, loop start and loop length. Volume
    // and panning lie beyond them, so the 50 and 99 set here must not reach the record.
    b.instrument().sample_header_size(12).sample(
        XmSample::header_only(0).length_bytes(4).volume(50).panning(99).data({}));
    ASSERT_TRUE(load(b));
    EXPECT_EQ(first_sample().length, 4u);
    EXPECT_EQ(first_sample().volume, 0);
    EXPECT_EQ(first_sample().panning, 0);
}

struct DataCase {
    const char* name;
    XmSample sample;
    std::vector<int16_t> frames; // data[0 .. length + 2]
};

class SampleData : public SongTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(SampleData, DecodesToSixteenBitFramesWithGuard) {
    XmBuilder b = one_pattern_song();
    b.instrument().sample(GetParam().sample);
    ASSERT_TRUE(load(b));
    const Sample& s = first_sample();
    const std::vector<int16_t>& want = GetParam().frames;
    // Stops a row of the wrong size before the loop below indexes the decoded data with it.
    ASSERT_EQ(s.length + 3, want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(s.data[i], want[i]) << i;
}

// The second entry is written last, so with the defaults entry 0 is set to 0 and a value given for
// index 0 alone would be lost. The indexes are not checked and must stay within 0 to 15.
std::array<int8_t, 16> table_with(int index, int8_t value, int index2 = 0, int8_t value2 = 0) {
    std::array<int8_t, 16> t{};
    t[index] = value;
    t[index2] = value2;
    return t;
}

// Deltas add up in the width of the sample, and 8-bit sums are then multiplied by 256: 10, 10, -30
// run 10, 20, -10 and give 2560, 5120, -2560, while 127 + 1 wraps to -128. The guard is the frame
// at loop start + loop length: for a loop of 3 from frame 1 it is data[4], which takes data[1]
// (512) when looping forward and data[3] (1024) when ping-ponging, in place of the sample's own
// 1280.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleData,
    ::testing::Values(
        DataCase{"deltas8", XmSample::deltas8({10, 10, -30}), {2560, 5120, -2560, 0, 0, 0}},
        DataCase{"byte_ff_is_minus_256", XmSample::deltas8({-1}), {-256, 0, 0, 0}},
        DataCase{"deltas8_wrap", XmSample::deltas8({127, 1}), {32512, -32768, 0, 0, 0}},
        DataCase{
            "deltas16_wrap", XmSample::deltas16({32767, 1, -2}), {32767, -32768, 32766, 0, 0, 0}},
        DataCase{
            "packed4", XmSample::packed4(table_with(1, 5, 15, -1), {1, 15}), {1280, 1024, 0, 0, 0}},
        // An odd length decodes one frame more, into data[length].
        DataCase{"packed4_odd",
                 XmSample::packed4(table_with(1, 5, 15, -1), {1, 15, 1}),
                 {1280, 1024, 2304, 2304, 0, 0}},
        DataCase{"packed4_wraps_8bit",
                 XmSample::packed4(table_with(1, 100), {1, 1, 1}),
                 {25600, -14336, 11264, 11264, 0, 0}},
        DataCase{"guard_forward",
                 XmSample::pcm8({1, 2, 3, 4, 5}).loop_forward(1, 3),
                 {256, 512, 768, 1024, 512, 0, 0, 0}},
        DataCase{"guard_pingpong",
                 XmSample::pcm8({1, 2, 3, 4, 5}).loop_pingpong(1, 3),
                 {256, 512, 768, 1024, 1024, 0, 0, 0}},
        DataCase{"guard_forward_whole",
                 XmSample::pcm8({1, 2, 3}).loop_forward(0, 3),
                 {256, 512, 768, 256, 0, 0}},
        DataCase{"no_guard_type3",
                 XmSample::pcm8({1, 2, 3, 4}).loop(3, 0, 2),
                 {256, 512, 768, 1024, 0, 0, 0}},
        DataCase{"pcm16",
                 XmSample::pcm16({-3, 300, -32768}).loop_pingpong(0, 3),
                 {-3, 300, -32768, -32768, 0, 0}},
        // Data the file does not have reads as zero deltas.
        DataCase{
            "truncated_data", XmSample::deltas8({5, 5, 5}).data({5}), {1280, 1280, 1280, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SongTest, SixteenBitOddByteLengthLeavesItsLastByteInTheStream) {
    // 5 bytes declared: 2 frames are read, the fifth byte starts the next sample's data.
    XmBuilder b = one_pattern_song();
    // The deltas are little-endian, 0x0100 twice, so the second frame is 0x0200. The second sample
    // supplies one byte of its two and gets 7 and 1 from the stream, summing to 7 and 8.
    b.instrument()
        .sample(XmSample::deltas16({}).length_bytes(5).data({0x00, 0x01, 0x00, 0x01, 7}))
        .sample(XmSample::deltas8({1, 1}).data({1}));
    ASSERT_TRUE(load(b));
    const Sample& first = *loaded_module().instruments[0].samples[0];
    const Sample& second = *loaded_module().instruments[0].samples[1];
    EXPECT_EQ(first.length, 2u);
    EXPECT_EQ(first.data[1], 0x0200);
    EXPECT_EQ(second.data[0], 7 * 256);
    EXPECT_EQ(second.data[1], 8 * 256);
}

TEST_F(SongTest, PackedMarkWinsOverTheSixteenBitBit) {
    XmBuilder b = one_pattern_song();
    // The 16-bit bit still halves the length, 4 bytes to 2 frames, but the data go through the
    // table: index 2 adds 3 each time, giving 3 and 6.
    b.instrument().sample(
        XmSample::packed4(table_with(2, 3), {2, 2, 2, 2}).type_byte(0x10).length_bytes(4));
    ASSERT_TRUE(load(b));
    const Sample& s = first_sample();
    EXPECT_EQ(s.length, 2u);
    EXPECT_EQ(s.data[0], 3 * 256);
    EXPECT_EQ(s.data[1], 6 * 256);
    EXPECT_EQ(s.data[2], 0);
}

TEST_F(SongTest, SampleLengthLimit) {
    // 16-bit headers halve: these are 4194303 and 4194304 frames. No data: the frames read as 0.
    for (auto [frames, loads] :
         {std::pair{MAX_SAMPLE_FRAMES - 1, true}, {MAX_SAMPLE_FRAMES, false}}) {
        XmBuilder b = one_pattern_song();
        b.instrument().sample(XmSample::header_only(0).type_byte(0x10).length_bytes(2 * frames));
        EXPECT_EQ(load(b), loads) << frames;
        if (loads) {
            EXPECT_EQ(first_sample().length, frames);
        }
        // Runs after the refused load too, so each pass starts with nothing loaded.
        release_loaded();
    }
}

} // namespace
} // namespace vex::test
