#include "player/song/source.h"

#include "tests/song/song_test.h"

#include <cstring>
#include <numeric>

namespace vex::test {
namespace {

// The source under test; large (its file cache), so not on the stack.
InputSource src;

std::vector<uint8_t> counting_bytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return v;
}

TEST(MemorySource, ReadRunningIntoTheEndCopiesWhatIsThereAndAdvancesFully) {
    const std::vector<uint8_t> data = counting_bytes(100);
    src_setup(src, data.data(), 100, SOURCE_MEMORY);
    ASSERT_TRUE(src_open(src));
    src_seek(src, 90, false);
    uint8_t out[20];
    std::memset(out, 0xEE, sizeof out);
    src_read(src, out, 20);
    EXPECT_EQ(0, std::memcmp(out, data.data() + 90, 10));
    for (int i = 10; i < 20; ++i) EXPECT_EQ(out[i], 0xEE) << i;
    EXPECT_EQ(src.position, 110);

    std::memset(out, 0xEE, sizeof out);
    src_read(src, out, 20);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(src.position, 110);
    src_close(src);
}

struct SeekCase {
    uint32_t size;
    int64_t start; // past the size it is reached by a read that runs into the end
    int64_t offset;
    bool relative;
    int64_t expected;
};

class MemorySeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(MemorySeek, TakesTargetsInsideZeroToSizeOnly) {
    const SeekCase c = GetParam();
    const std::vector<uint8_t> data = counting_bytes(c.size);
    src_setup(src, data.data(), c.size, SOURCE_MEMORY);
    ASSERT_TRUE(src_open(src));
    if (c.start <= c.size) {
        src_seek(src, c.start, false);
    } else {
        src_seek(src, c.size - 1, false);
        std::vector<uint8_t> sink(static_cast<size_t>(c.start - c.size + 1));
        src_read(src, sink.data(), static_cast<int64_t>(sink.size()));
    }
    ASSERT_EQ(src.position, c.start);
    src_seek(src, c.offset, c.relative);
    EXPECT_EQ(src.position, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemorySeek,
    ::testing::Values(SeekCase{100, 110, -10, true, 100}, // from past the end back onto it
                      SeekCase{100, 100, 5, true, 100},   // past the end: ignored
                      SeekCase{100, 50, -1, false, 50}, SeekCase{100, 50, 101, false, 50},
                      SeekCase{100, 50, 100, false, 100}, SeekCase{100, 50, 0, false, 0},
                      SeekCase{2000, 1033, -4, true, 1029}, // a short instrument header
                      SeekCase{100, 50, INT64_MAX, true, 50},
                      SeekCase{100, 50, INT64_MIN, true, 50}));

// File mode: each case primes the cache with block 0, moves to `position` and reads `count`.
struct CacheCase {
    const char* name;
    bool prime;
    int64_t position;
    int64_t count;
    uint32_t calls;    // system reads made by the read
    uint64_t bytes;    // bytes they delivered
    int64_t free_read; // then a 16-byte read here costs nothing (-1: not checked)
};

class FileCache : public ::testing::TestWithParam<CacheCase> {};

TEST_P(FileCache, ServesBlocksAsDescribed) {
    const CacheCase c = GetParam();
    const std::vector<uint8_t> data = counting_bytes(40000);
    const std::string path = write_temp(std::string("cache_") + c.name, data);
    src_setup(src, path.c_str(), 0, SOURCE_FILE);
    ASSERT_TRUE(src_open(src));
    uint8_t byte;
    if (c.prime) src_read(src, &byte, 1);
    src_seek(src, c.position, false);
    const uint32_t calls_before = src.file_read_calls;
    const uint64_t bytes_before = src.file_read_bytes;
    std::vector<uint8_t> out(static_cast<size_t>(c.count));
    src_read(src, out.data(), c.count);
    EXPECT_EQ(src.file_read_calls - calls_before, c.calls);
    EXPECT_EQ(src.file_read_bytes - bytes_before, c.bytes);
    EXPECT_EQ(src.position, c.position + c.count);
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + c.position, out.size()));
    if (c.free_read >= 0) {
        src_seek(src, c.free_read, false);
        const uint32_t before = src.file_read_calls;
        uint8_t tail[16];
        src_read(src, tail, sizeof tail);
        EXPECT_EQ(src.file_read_calls, before);
        EXPECT_EQ(0, std::memcmp(tail, data.data() + c.free_read, sizeof tail));
    }
    src_close(src);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileCache,
    ::testing::Values(
        // A fresh open holds no block: the header read costs one block read, no direct read.
        CacheCase{"header", false, 0, 336, 1, 8192, 8000},
        // 192 from the cache, 16384 straight into the destination, the tail through block 24576.
        CacheCase{"long", true, 8000, 20000, 2, 16384 + 8192, 24576},
        // Ends on a block boundary: the next block is loaded although nothing is left to copy.
        CacheCase{"boundary", true, 8000, 8384, 2, 8192 + 8192, 16384},
        // Wholly inside the cached block, up to its end: nothing is read.
        CacheCase{"inside", true, 100, 8092, 0, 0, -1},
        // Starts outside the cached block and ends inside one block: one block read.
        CacheCase{"other_block", true, 9000, 100, 1, 8192, 16000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileSource, BytesPastTheEndOfTheFileLeaveTheDestinationAlone) {
    const std::vector<uint8_t> data = counting_bytes(10000);
    const std::string path = write_temp("short_file", data);
    src_setup(src, path.c_str(), 0, SOURCE_FILE);
    ASSERT_TRUE(src_open(src));
    // The block at 8192 holds only 1808 bytes of the file; a stale block 0 must not show through.
    src_seek(src, 9990, false);
    std::vector<uint8_t> out(30000, 0xEE);
    src_read(src, out.data(), static_cast<int64_t>(out.size()));
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + 9990, 10));
    for (size_t i = 10; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    EXPECT_EQ(src.position, 9990 + 30000);
    // Every non-negative position is taken in file mode.
    src_seek(src, int64_t{1} << 40, false);
    EXPECT_EQ(src.position, int64_t{1} << 40);
    src_seek(src, -1, false);
    EXPECT_EQ(src.position, int64_t{1} << 40);
    src_close(src);
}

TEST(Sources, ThatCannotBeOpenedFailTheLoad) {
    EXPECT_FALSE(load_source(temp_path("no_such_file.xm").c_str(), 0, SOURCE_FILE));
    EXPECT_STREQ(loaded().failure.title, "");
    src_clear_resources();
    EXPECT_FALSE(load_source("NOT_REGISTERED", 0, SOURCE_RESOURCE));
}

TEST(Sources, MemoryWinsWhenBothSourceBitsAreSet) {
    XmBuilder b;
    b.name("from memory");
    b.pattern(1);
    const std::vector<uint8_t> bytes = b.build();
    EXPECT_TRUE(load_source(bytes.data(), static_cast<uint32_t>(bytes.size()),
                            SOURCE_MEMORY | SOURCE_FILE));
    EXPECT_STREQ(loaded().failure.title, "from memory");
    release_loaded();
}

struct ResourceCase {
    const char* name;
    const void* lookup;
    uint32_t module;
    bool found;
};

class Resources : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(Resources, AreFoundByNameOrNumberInTheProgram) {
    XmBuilder b;
    b.name("resource");
    b.pattern(1);
    const std::vector<uint8_t> song = b.build();
    src_clear_resources();
    ASSERT_TRUE(src_register_resource("MUSIC", song.data(), static_cast<uint32_t>(song.size())));
    ASSERT_TRUE(src_register_resource(src_resource_id(101), song.data(),
                                      static_cast<uint32_t>(song.size())));
    const ResourceCase c = GetParam();
    EXPECT_EQ(load_source(c.lookup, c.module, SOURCE_RESOURCE), c.found);
    EXPECT_STREQ(loaded().failure.title, c.found ? "resource" : "");
    release_loaded();
    src_clear_resources();
}

INSTANTIATE_TEST_SUITE_P(Cases, Resources,
                         ::testing::Values(ResourceCase{"name", "MUSIC", 0, true},
                                           ResourceCase{"name_any_case", "music", 0, true},
                                           ResourceCase{"number", src_resource_id(101), 0, true},
                                           ResourceCase{"number_as_text", "#101", 0, true},
                                           ResourceCase{"unknown_name", "MUSIC2", 0, false},
                                           ResourceCase{"unknown_number", src_resource_id(102), 0,
                                                        false},
                                           ResourceCase{"other_module", "MUSIC", 0x400000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sources, ResourceRegistryIsBounded) {
    src_clear_resources();
    static const uint8_t blob[1] = {0};
    for (uint32_t i = 0; i < SRC_MAX_RESOURCES; ++i)
        ASSERT_TRUE(src_register_resource(src_resource_id(static_cast<uint16_t>(i + 1)), blob, 1));
    EXPECT_FALSE(src_register_resource("ONE_TOO_MANY", blob, 1));
    // Replacing an existing entry still works when full.
    EXPECT_TRUE(src_register_resource("#1", blob, 1));
    src_clear_resources();
}

} // namespace
} // namespace vex::test
