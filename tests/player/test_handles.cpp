// Song and player handles: the pull stream against the block renderer the tools and the device
// use, players side by side, seeking, the controls, other rates and the errors.
#include "tests/support/corpus.h"
#include "tests/tools/golden_renders.h"
#include "xmbuild/xm_builder.h"

#include <vexomarin/music.h>
#include <vexomarin/offline.h>
#include <vexomarin/player.h>
#include <vexomarin/song_view.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vex {
namespace {

namespace fs = std::filesystem;
using golden::NamedSong;

// The cap also bounds what the pull side is asked for: the comparison requests just as many frames
// as the block stream holds, so a song that loops for good is cut at the same frame on both sides.
// 4096 blocks of 1024 frames at 48000 make 87.4 seconds.
constexpr size_t MAX_BLOCKS = 4096; // 87 s: looping songs stay quick

// Lets a unique_ptr give the handle back through the library's own free call. Tests declare the
// song before its players, so on leaving a scope the players are destroyed first, in reverse order
// of declaration.
struct SongDeleter {
    void operator()(VexSong* s) const { vex_song_free(s); }
};
struct PlayerDeleter {
    void operator()(VexPlayer* p) const { vex_player_free(p); }
};
using SongPtr = std::unique_ptr<VexSong, SongDeleter>;
using PlayerPtr = std::unique_ptr<VexPlayer, PlayerDeleter>;

// EXPECT and not ASSERT, since ASSERT returns from a void function and this one has a result. A
// failed load marks the test failed and goes on with whatever the call left in song, so use this
// for songs that must load; one that may be refused is loaded by hand.
SongPtr load(const std::vector<uint8_t>& bytes) {
    VexSong* song = nullptr;
    EXPECT_EQ(vex_song_load(bytes.data(), bytes.size(), &song), VEX_OK);
    return SongPtr(song);
}

// The player takes a plain pointer and the caller keeps its SongPtr. The rate defaults to 48000,
// the rate the block renderer's stream is compared at.
PlayerPtr player_of(const VexSong* song, uint32_t flags, uint32_t rate = 48000) {
    VexPlayer* player = nullptr;
    EXPECT_EQ(vex_player_create(song, rate, flags, &player), VEX_OK);
    return PlayerPtr(player);
}

// The stream of the block interface, cut where a pass ends, at most MAX_BLOCKS blocks.
std::vector<int16_t> block_stream(const std::vector<uint8_t>& song, uint32_t flags) {
    std::vector<int16_t> pcm;
    // A song that does not open gives an empty stream and needs no close. The SOURCE_MEMORY bit
    // shares one word with the play flags, so the flags given here are the same ones a player is
    // created with.
    if (!music_render_open(song.data(), static_cast<uint32_t>(song.size()), SOURCE_MEMORY | flags,
                           25))
        return pcm;
    int16_t block[MUSIC_RENDER_BLOCK_BYTES / 2];
    MusicBlockInfo info;
    // Frames are stereo pairs, so a block adds twice info.frames samples. The count comes from
    // info and not from the block's size, because the block in which a pass ends can be shorter
    // than the buffer.
    for (size_t b = 0; b < MAX_BLOCKS && music_render_block(block, &info); ++b)
        pcm.insert(pcm.end(), block, block + 2 * info.frames);
    // The block calls take no handle: they work on one open render at a time, so it is closed here
    // before the next stream is opened.
    music_render_close();
    return pcm;
}

// Pulls up to max_frames in calls whose sizes cycle through sizes.
std::vector<int16_t> pull(VexPlayer* player, size_t max_frames, const std::vector<size_t>& sizes) {
    // sizes must not be empty, as its length is the divisor that picks the next size. For example,
    // 1000 frames with ODD_SIZES are asked for as 1, 441 and then 558, the third size being cut
    // from 1023 to what is left.
    std::vector<int16_t> pcm;
    std::vector<int16_t> buffer;
    for (size_t k = 0; pcm.size() / 2 < max_frames; ++k) {
        const size_t want = std::min(sizes[k % sizes.size()], max_frames - pcm.size() / 2);
        // Holds exactly the frames of this call, two samples each; pcm grows by what was rendered
        // and not by what was asked.
        buffer.resize(2 * want);
        const size_t got = vex_player_render_s16(player, buffer.data(), want);
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + 2 * got);
        // Fewer frames than asked means the play has ended. Without this exit pcm would stop
        // growing and the loop would go on for good when max_frames lies past the end, as it does
        // for the callers that pass SIZE_MAX / 4.
        if (got < want) break;
    }
    return pcm;
}

// Sizes below, at and above the 1024 frames of a block, with two that span several blocks. One
// round adds up to 8974 frames, 782 past a multiple of 1024, so the next round's calls begin at
// other places within the blocks.
const std::vector<size_t> ODD_SIZES = {1, 441, 1023, 4097, 7, 1024, 2048, 333};

// One-tick rows of 470 frames at 48000 (BPM 255), a note on each: two or three start in every
// block, and rows start all over the last blocks of a play. With jumps_back, row 40 jumps to
// order 0: one pass ends at row 41, and a no-loop play never ends.
std::vector<uint8_t> one_tick_rows_song(bool jumps_back = false) {
    // A tick lasts 2.5 / BPM seconds: 48000 * 2.5 / 255 is 470.6, rounded down to 470 frames. With
    // speed 1 a row is one tick, so the 64 rows last 30080 frames, which is 29 blocks and a part
    // of the next.
    XmBuilder b;
    b.channels(2).speed(1).bpm(255).order({0});
    XmPattern& pattern = b.pattern(64);
    // The notes run from 1 to 64 and alternate between the two channels, so neighbouring rows
    // differ in both note and channel and an event reported for the wrong row shows.
    for (uint16_t row = 0; row < 64; row++)
        pattern.cell(row, row % 2, {.note = static_cast<uint8_t>(1 + row), .instrument = 1});
    // Row 40 has its own note in channel 0, so the jump goes in channel 1 and leaves that note in
    // place. One pass is then 41 rows, or 19270 frames at 48000.
    if (jumps_back) pattern.cell(40, 1, {.effect = 0x0B, .param = 0});
    // The loop covers the whole sample, so a note goes on sounding after its 64 frames have been
    // played, until another takes its channel.
    b.instrument().sample(XmSample::square8(64).loop_forward(0, 64));
    return b.build();
}

// The repository's songs, and the corpus's when it is there.
std::vector<NamedSong> songs_with_corpus() {
    std::vector<NamedSong> songs = golden::fixture_songs();
    // Without the corpus the tests that use this still run, on the repository's songs alone.
    if (!test::corpus_present(VEX_CORPUS_DIR)) return songs;
    for (const fs::path& path : golden::corpus_files(VEX_CORPUS_DIR)) {
        std::ifstream in(path, std::ios::binary);
        // The empty braces are the end-of-stream iterator, so the bytes are read up to the end of
        // the file. The stream is opened as binary so that no byte is translated on the way.
        songs.push_back({path.filename().string(), {std::istreambuf_iterator<char>(in), {}}});
    }
    return songs;
}

TEST(Handles, PullAt48000EqualsTheBlockRenderWhateverTheCallSizes) {
    for (const NamedSong& s : songs_with_corpus()) {
        SCOPED_TRACE(s.name);
        VexSong* raw = nullptr;
        // The corpus may hold files the loader refuses, so this calls the loader directly: load()
        // would turn each of them into a test failure.
        if (vex_song_load(s.bytes.data(), s.bytes.size(), &raw) != VEX_OK) continue; // broken
        const SongPtr song(raw);
        // Both modes stop by themselves where the song allows it, by different rules: one ends
        // with the pass, the other where the song does not loop.
        for (uint32_t flags : {VEX_PLAY_ONE_PASS, VEX_PLAY_NO_LOOP}) {
            const std::vector<int16_t> expected = block_stream(s.bytes, flags);
            const PlayerPtr player = player_of(song.get(), flags);
            // Vectors compare by length too, so a player that stops before the block stream does
            // fails as surely as one with a wrong sample. EXPECT_TRUE around the comparison keeps
            // a failure from printing the samples.
            EXPECT_TRUE(pull(player.get(), expected.size() / 2, ODD_SIZES) == expected)
                << "flags " << flags;
        }
    }
}

TEST(Handles, FloatIsTheSixteenBitStreamOver32768) {
    const std::vector<uint8_t> bytes = golden::fixture_songs().back().bytes; // the intro's
    const SongPtr song = load(bytes);
    // Two players, since rendering moves a player on: each must give the same first 30000 frames,
    // one as integers and one as floats.
    const PlayerPtr a = player_of(song.get(), VEX_PLAY_LOOP), b = player_of(song.get(), 0);
    std::vector<int16_t> s16(2 * 30000);
    std::vector<float> f32(2 * 30000);
    ASSERT_EQ(vex_player_render_s16(a.get(), s16.data(), 30000), 30000u);
    ASSERT_EQ(vex_player_render_f32(b.get(), f32.data(), 30000), 30000u);
    // Exact equality is right here. A float has 24 significant bits, so a 16-bit value divided by
    // a power of two has no rounding: 16384 gives 0.5 and -32768 gives -1.0.
    for (size_t i = 0; i < s16.size(); ++i) ASSERT_EQ(f32[i], s16[i] / 32768.0f) << i;
}

// Players of one song and of two songs, pulled in turns with different sizes, give what each
// gives alone.
TEST(Handles, InterleavedPlayersEqualSoloOnes) {
    const std::vector<NamedSong> fixtures = golden::fixture_songs();
    const SongPtr first = load(fixtures.back().bytes), second = load(fixtures.front().bytes);
    constexpr size_t FRAMES = 200000;
    // The first two players share a song but not a rate, and the third plays another song at the
    // first one's rate. State leaking through the song, or through something common to all
    // players, would show in one of the pairs.
    const VexSong* songs[] = {first.get(), first.get(), second.get()};
    const uint32_t rates[] = {48000, 44100, 48000};
    std::vector<std::vector<int16_t>> solo, together(3);
    for (int i = 0; i < 3; ++i)
        solo.push_back(pull(player_of(songs[i], 0, rates[i]).get(), FRAMES, {4096}));
    std::vector<PlayerPtr> players;
    for (int i = 0; i < 3; ++i) players.push_back(player_of(songs[i], 0, rates[i]));
    std::vector<int16_t> buffer(2 * 1500);
    // Player 0 decides when to stop. The others have been given different sizes and may be a
    // little short of FRAMES at that point.
    for (size_t k = 0; together[0].size() < 2 * FRAMES; ++k) {
        for (int i = 0; i < 3; ++i) {
            // Sizes run from 1 to 1500, the frames buffer holds, and differ between the players in
            // each turn: 1, 501 and 1001 at k = 0, then 1481, 481 and 981 at k = 40. The second
            // bound stops a player at FRAMES; one already there asks for 0.
            const size_t n =
                std::min<size_t>(1 + (k * 37 + i * 500) % 1500, FRAMES - together[i].size() / 2);
            const size_t got = vex_player_render_s16(players[i].get(), buffer.data(), n);
            together[i].insert(together[i].end(), buffer.begin(), buffer.begin() + 2 * got);
        }
    }
    for (int i = 0; i < 3; ++i) {
        // Cuts to the shorter of the two, so that the comparison below, which takes its length
        // from together, does not read past the end of solo.
        together[i].resize(std::min(together[i].size(), solo[i].size()));
        EXPECT_TRUE(std::equal(together[i].begin(), together[i].end(), solo[i].begin()))
            << "player " << i;
    }
}

// A seek lands on the start of the row playing at the time asked, says where, and from there
// sounds exactly as the song played from its start does at that frame.
TEST(Handles, SeekLandsOnARowStartAndSoundsAsThePlayThere) {
    const std::vector<uint8_t> bytes = golden::fixture_songs().back().bytes; // the intro's
    const SongPtr song = load(bytes);
    const PlayerPtr whole = player_of(song.get(), VEX_PLAY_LOOP);
    // 40 seconds must cover the latest time sought below and the second played after it: 33.3 + 1
    // seconds.
    const std::vector<int16_t> reference = pull(whole.get(), 48000 * 40, {4096});
    // Where each row starts, from a play that records its position frame by frame.
    const PlayerPtr walker = player_of(song.get(), VEX_PLAY_LOOP);
    std::set<uint64_t> row_starts;
    // No row has this position, so frame 0 is recorded as the start of the first row.
    uint32_t last = 0xFFFFFFFFu;
    int16_t frame[2];
    for (uint64_t f = 0; f < 48000 * 40; ++f) {
        // One frame a call makes the position read next belong to frame f. With larger calls a
        // change of row could be placed no more finely than the size of the call.
        vex_player_render_s16(walker.get(), frame, 1);
        const uint32_t position = vex_player_position(walker.get());
        if (position != last) row_starts.insert(f);
        last = position;
    }
    for (uint64_t ms : {0u, 1u, 1234u, 5000u, 20999u, 33333u}) {
        SCOPED_TRACE(ms);
        const PlayerPtr player = player_of(song.get(), VEX_PLAY_LOOP);
        vex_player_render_s16(player.get(), frame, 1); // a seek works from anywhere
        // Starts at the largest value, so a seek that reports nothing fails the check that it
        // landed no later than asked.
        uint64_t landed_ms = UINT64_MAX;
        ASSERT_EQ(vex_player_seek_ms(player.get(), ms, &landed_ms), VEX_OK);
        const uint64_t landed = vex_player_frames(player.get());
        EXPECT_LE(landed_ms, ms);
        // The reported time is the landing frame rounded down to a millisecond: frame 470 would be
        // reported as 9 ms. Exact comparisons below therefore use the frame count and not the
        // time.
        EXPECT_EQ(landed_ms, landed * 1000 / 48000);
        EXPECT_TRUE(row_starts.count(landed)) << landed;
        // The next row starts after the time asked.
        const auto next = row_starts.upper_bound(landed);
        // Guards the dereference on the next line, as a landing on the last recorded row would
        // have no next one.
        ASSERT_NE(next, row_starts.end());
        // Together with the landing being no later than asked, this pins it to a single row. For
        // 1234 ms the frame asked is 59232: the landing row starts at or before it, and the next
        // one starts after it.
        EXPECT_GT(*next, ms * 48000 / 1000);
        const std::vector<int16_t> after = pull(player.get(), 48000, ODD_SIZES);
        ASSERT_EQ(after.size(), 2u * 48000);
        // Comparing with the play from the start, and not just checking the position, shows that
        // notes still ringing from earlier rows and the state of the channels are the same after
        // the seek.
        EXPECT_TRUE(std::equal(after.begin(), after.end(), reference.begin() + 2 * landed));
    }
}

TEST(Handles, SeekPastTheEndOfASongThatEndsRendersNothing) {
    const std::vector<uint8_t> bytes = golden::fixture_songs().back().bytes;
    const SongPtr song = load(bytes);
    VexSongInfo info;
    ASSERT_EQ(vex_song_info(song.get(), &info), VEX_OK);
    // A pass length of 0 would make the landing check below true for a player that had not moved
    // at all.
    ASSERT_GT(info.pass_frames, 0u);
    const PlayerPtr player = player_of(song.get(), VEX_PLAY_ONE_PASS);
    uint64_t landed = 0;
    // An hour lies far past the end, and that is not an error: the seek succeeds and reports the
    // end of the pass as its landing.
    ASSERT_EQ(vex_player_seek_ms(player.get(), 3600 * 1000, &landed), VEX_OK);
    EXPECT_EQ(landed, info.pass_frames * 1000 / 48000);
    int16_t frame[2];
    EXPECT_EQ(vex_player_render_s16(player.get(), frame, 1), 0u);
    EXPECT_EQ(vex_player_ended(player.get()), 1);
}

// A song seeked into ends on the frame a play from its start ends on, with the same frames up to
// there, in every mode: a no-loop play abandons the block its end falls in, so the blocks go on
// from the landing as they run from the start. Times near and past the end land within the last
// blocks, in the abandoned one, and beyond; a song that does not end is compared over three
// passes.
TEST(Handles, ASeekedSongEndsWhereAPlayFromItsStartEnds) {
    std::vector<NamedSong> songs = golden::fixture_songs();
    songs.pop_back(); // the intro's is long: the repository's short songs say as much
    songs.push_back({"one-tick rows", one_tick_rows_song()});
    songs.push_back({"one-tick rows jumping back", one_tick_rows_song(true)});
    int16_t frame[2];
    for (const NamedSong& s : songs) {
        const SongPtr song = load(s.bytes);
        for (uint32_t rate : {48000u, 44100u}) {
            const PlayerPtr pass = player_of(song.get(), VEX_PLAY_ONE_PASS, rate);
            // SIZE_MAX / 4 stands for no limit, since a one-pass play ends by itself; each request
            // is still cut to 4096 frames. The length is measured at this rate because ticks round
            // to whole frames differently at 48000 and 44100.
            const size_t pass_frames = pull(pass.get(), SIZE_MAX / 4, {4096}).size() / 2;
            ASSERT_GT(pass_frames, 0u) << s.name;
            for (uint32_t flags : {VEX_PLAY_NO_LOOP, VEX_PLAY_ONE_PASS,
                                   VEX_PLAY_NO_LOOP | VEX_PLAY_ONE_PASS, VEX_PLAY_LOOP}) {
                // A play still going after three passes is taken as looping. Reaching the cap is
                // how the lines below tell a looping play from one that ends, whatever its flags
                // say.
                const size_t cap = 3 * pass_frames; // where a looping play is cut
                const std::vector<int16_t> whole =
                    pull(player_of(song.get(), flags, rate).get(), cap, {4096});
                const size_t end = whole.size() / 2;
                // The times sought are spread over what is played: the true end where there is
                // one, else one pass. For a looping play the furthest time is two passes, which
                // leaves a pass before the cap to compare.
                const size_t length = end == cap ? pass_frames : end;
                // The two points before the end lie within the last blocks, the others past it.
                // The std::min holds the subtraction at 0 for a song shorter than 1500 or 300
                // frames, where the unsigned result would wrap.
                for (size_t at : {size_t{0}, length / 3, 2 * length / 3,
                                  length - std::min<size_t>(length, 1500),
                                  length - std::min<size_t>(length, 300), length + 300,
                                  length + 600, 2 * length}) {
                    // Rounded up, so that the time asked is not before the frame meant: frame
                    // 30080 at 48000 is 626.7 ms, asked as 627 ms, which is frame 30096.
                    const uint64_t ms = (uint64_t{at} * 1000 + rate - 1) / rate;
                    SCOPED_TRACE(s.name + ", rate " + std::to_string(rate) + ", flags " +
                                 std::to_string(flags) + ", " + std::to_string(ms) + " ms");
                    const PlayerPtr player = player_of(song.get(), flags, rate);
                    vex_player_render_s16(player.get(), frame, 1); // a seek works from anywhere
                    ASSERT_EQ(vex_player_seek_ms(player.get(), ms, nullptr), VEX_OK);
                    // At the row playing at the time, or at the end when nothing plays then.
                    const uint64_t landed = vex_player_frames(player.get());
                    // The landing is at or before the time asked, and not past the end when that
                    // time is. ASSERT, because end - landed below is unsigned and would wrap to a
                    // huge count.
                    ASSERT_LE(landed, std::min<uint64_t>(end, ms * rate / 1000));
                    const std::vector<int16_t> after = pull(player.get(), end - landed, ODD_SIZES);
                    // Landing plus what follows must reach the very frame where the play from the
                    // start ended. A player that had landed at the end is asked for 0 frames and
                    // adds nothing.
                    EXPECT_EQ(landed + after.size() / 2, end);
                    EXPECT_TRUE(std::equal(after.begin(), after.end(), whole.begin() + 2 * landed));
                    // A play cut at the cap has not ended, so the checks of the end do not apply
                    // to it.
                    if (end == cap) continue; // looping
                    // pull asked for exactly the frames up to the end, so one more frame is needed
                    // to show that nothing follows; the frame count must stay at the end after
                    // this empty call.
                    EXPECT_EQ(vex_player_render_s16(player.get(), frame, 1), 0u);
                    EXPECT_EQ(vex_player_ended(player.get()), 1);
                    EXPECT_EQ(vex_player_frames(player.get()), end);
                }
            }
        }
    }
}

// The controls act from the next frame rendered.
TEST(Handles, ControlsChangeTheVeryNextFrames) {
    const std::vector<uint8_t> bytes = golden::fixture_songs().back().bytes;
    const SongPtr song = load(bytes);
    const PlayerPtr plain = player_of(song.get(), 0), quiet = player_of(song.get(), 0);
    const std::vector<int16_t> before = pull(plain.get(), 20000, {20000});
    // Moves the second player to frame 10000 at its normal volume, so the two are in step when the
    // volume changes. In before, that frame is at sample 20000, hence the offset used below.
    pull(quiet.get(), 10000, {10000});
    vex_player_set_volume(quiet.get(), 0);
    const std::vector<int16_t> after = pull(quiet.get(), 10000, {10000});
    // It glides down over 128 frames, each at most as loud as before, and then is silent.
    bool changed_at_once = false;
    for (size_t i = 0; i < 2 * 128; ++i) {
        EXPECT_LE(std::abs(after[i]), std::abs(before[20000 + i])) << i;
        // Looks at the first 8 frames alone, 16 samples: a change held back to the next block or
        // tick would leave them equal to the plain play.
        changed_at_once |= i < 2 * 8 && after[i] != before[20000 + i];
    }
    EXPECT_TRUE(changed_at_once);
    // From frame 128 on the output must be exactly 0, not merely quiet.
    for (size_t i = 2 * 128; i < after.size(); ++i) ASSERT_EQ(after[i], 0) << i;

    // A jump: the very next frame is row 0 of that order.
    const PlayerPtr jumper = player_of(song.get(), 0);
    // 5000 frames is not a multiple of the 1024-frame block, so the player has part of a block
    // left when the jump comes. The next frame must not be taken from that remainder.
    pull(jumper.get(), 5000, {5000});
    ASSERT_EQ(vex_player_jump_to_order(jumper.get(), 2), VEX_OK);
    int16_t frame[2];
    ASSERT_EQ(vex_player_render_s16(jumper.get(), frame, 1), 1u);
    // The position holds the order in its upper 16 bits and the row in the lower, so order 2 at
    // row 0 is 131072.
    EXPECT_EQ(vex_player_position(jumper.get()), 2u << 16);
}

// At other rates the song is mixed natively: one pass is as long in seconds, to the rounding of
// its ticks, and every note starts where it does at 48000, scaled.
TEST(Handles, OtherRatesKeepTheSongsTiming) {
    const std::vector<uint8_t> bytes = golden::fixture_songs().back().bytes;
    const SongPtr song = load(bytes);
    VexSongInfo info;
    ASSERT_EQ(vex_song_info(song.get(), &info), VEX_OK);
    for (uint32_t rate : {8000u, 44100u, 96000u, 192000u}) {
        SCOPED_TRACE(rate);
        const PlayerPtr player = player_of(song.get(), VEX_PLAY_ONE_PASS, rate);
        const std::vector<int16_t> pcm = pull(player.get(), SIZE_MAX / 4, {4096});
        // Samples to frames, then to seconds, so that lengths at different rates can be compared.
        const double seconds = pcm.size() / 2.0 / rate;
        const double expected = info.pass_frames / 48000.0;
        // Each tick rounds down to a whole frame: at most a frame a tick at either rate.
        const double ticks = expected * 255 / 2.5;
        EXPECT_NEAR(seconds, expected, ticks / rate + ticks / 48000.0);
        // A stream of the right length could still be silence; this asks for real sound at each
        // rate.
        EXPECT_GT(*std::max_element(pcm.begin(), pcm.end()), 1000);
    }
}

// The song tells the length of one pass at any rate to the frame: what a one-pass player renders.
TEST(Handles, PassLengthAtAnyRateIsWhatAPlayerRenders) {
    for (const NamedSong& named : golden::fixture_songs()) {
        SCOPED_TRACE(named.name);
        const SongPtr song = load(named.bytes);
        VexSongInfo info;
        ASSERT_EQ(vex_song_info(song.get(), &info), VEX_OK);
        // The length kept in the song's info is the one at 48000, so both ways of asking must
        // agree there.
        EXPECT_EQ(vex_song_pass_frames(song.get(), 48000), info.pass_frames);
        for (uint32_t rate : {22050u, 44100u, 48000u}) {
            SCOPED_TRACE(rate);
            const PlayerPtr player = player_of(song.get(), VEX_PLAY_ONE_PASS, rate);
            const std::vector<int16_t> pcm = pull(player.get(), SIZE_MAX / 4, {4096});
            // A song whose pass has no end has no length to tell, and the call must then give 0
            // whatever the player rendered.
            EXPECT_EQ(info.pass_end == VEX_PASS_NO_END ? 0 : pcm.size() / 2,
                      vex_song_pass_frames(song.get(), rate));
        }
    }
    EXPECT_EQ(vex_song_pass_frames(nullptr, 44100), 0u);
}

// Every call, of either sample type and whatever its size, tells the notes that start in it on
// their frames of the call, as calls of one frame find them, and gives the same sound; calls
// longer than a block gather the events of all the blocks they take frames from.
TEST(Handles, NoteEventsComeOnTheFrameTheNoteStartsWhateverTheCall) {
    using Event = std::tuple<uint64_t, uint32_t, uint32_t, uint32_t>; // frame, channel, note, ins.
    constexpr size_t FRAMES = 150000;
    const NamedSong songs[] = {golden::fixture_songs().back(),
                               {"one-tick rows", one_tick_rows_song()}};
    // Room for as many events as a call can keep, so none is lost for want of space in the test.
    VexNoteEvent events[VEX_NOTE_EVENTS_KEPT];
    std::vector<int16_t> s16;
    std::vector<float> f32;
    for (const NamedSong& s : songs) {
        const SongPtr song = load(s.bytes);
        for (uint32_t rate : {48000u, 44100u}) {
            // size frames a call (the last one fewer), 16-bit or float: the events at their frame
            // of the play, and the sound as 16-bit samples.
            auto render = [&](size_t size, bool floats, std::vector<Event>& seen) {
                // A new player for each render, so that each starts from frame 0 and at can serve
                // as the frame count of the play.
                const PlayerPtr player = player_of(song.get(), VEX_PLAY_LOOP, rate);
                std::vector<int16_t> pcm;
                for (size_t at = 0; at < FRAMES; at += size) {
                    const size_t want = std::min(size, FRAMES - at);
                    s16.resize(2 * want);
                    f32.resize(2 * want);
                    const size_t got = floats
                                           ? vex_player_render_f32(player.get(), f32.data(), want)
                                           : vex_player_render_s16(player.get(), s16.data(), want);
                    EXPECT_EQ(got, want);
                    // Does nothing for 16-bit calls, where s16 was filled directly. For float
                    // calls it brings the samples back to 16 bits, so both types can be compared
                    // with the same reference sound.
                    for (size_t i = 0; floats && i < 2 * got; ++i) {
                        s16[i] = static_cast<int16_t>(f32[i] * 32768.0f);
                        // The cast drops a fraction, so converting back finds any float that was
                        // not a whole 16-bit value over 32768.
                        EXPECT_EQ(f32[i], s16[i] / 32768.0f);
                    }
                    pcm.insert(pcm.end(), s16.begin(), s16.begin() + 2 * got);
                    // Asked after each render and before the next, as the events told are those of
                    // the latest call.
                    const size_t n =
                        vex_player_note_events(player.get(), events, VEX_NOTE_EVENTS_KEPT);
                    EXPECT_LE(n, VEX_NOTE_EVENTS_KEPT);
                    // n has just been expected to fit, but EXPECT does not stop the test, so the
                    // min keeps the loop inside the array if it does not.
                    for (size_t e = 0; e < std::min<size_t>(n, VEX_NOTE_EVENTS_KEPT); ++e) {
                        EXPECT_LT(events[e].frame, got);
                        // An event's frame counts from the start of its call; adding at makes it
                        // comparable across call sizes. In the one-tick song at 48000, row 2
                        // starts at frame 940: with calls of 777 frames it comes in the second
                        // call as frame 163, and 777 + 163 is 940.
                        seen.push_back({at + events[e].frame, events[e].channel, events[e].note,
                                        events[e].instrument});
                    }
                }
                return pcm;
            };
            std::vector<Event> expected;
            // The reference: with one frame a call an event can have no frame but 0, so the number
            // of the call gives the exact frame without relying on the offsets under test.
            const std::vector<int16_t> sound = render(1, false, expected);
            // Two empty lists would compare equal, so the reference must hold a fair number of
            // notes.
            ASSERT_GE(expected.size(), 20u) << s.name;
            for (bool floats : {false, true}) {
                // The sizes close to 1024 meet the edge of a block from both sides. The largest
                // spans about 47 blocks and, at 44100 where a tick is 432 frames, some 111 rows of
                // the one-tick song, so the events of one call must hold that many.
                for (size_t size : {size_t{1}, size_t{777}, size_t{1023}, size_t{1024},
                                    size_t{1025}, size_t{2048}, size_t{3000}, size_t{48000}}) {
                    SCOPED_TRACE(s.name + ", rate " + std::to_string(rate) +
                                 (floats ? ", f32, " : ", s16, ") + std::to_string(size));
                    std::vector<Event> seen;
                    EXPECT_TRUE(render(size, floats, seen) == sound);
                    EXPECT_EQ(seen, expected);
                }
            }
        }
    }
}

// call is a plain function pointer, so the lambdas in the table cannot capture; whatever a case
// needs it builds itself or gets from the helpers below.
struct ErrorCase {
    const char* name;
    int (*call)();
    int expected;
};

// A small song that loads as it stands. edit runs last, just before the build, so a setting made
// there replaces the one made here, as channels(65) does with channels(2).
std::vector<uint8_t> base_song(void (*edit)(XmBuilder&) = nullptr) {
    XmBuilder b;
    b.channels(2).order({0});
    b.pattern(4).cell(0, 0, {.note = 49, .instrument = 1});
    b.instrument().sample(XmSample::square8(16));
    if (edit) edit(b);
    return b.build();
}

int load_edited(void (*edit)(XmBuilder&)) {
    const std::vector<uint8_t> bytes = base_song(edit);
    VexSong* song = nullptr;
    const int result = vex_song_load(bytes.data(), bytes.size(), &song);
    // The result and the pointer must tell the same story: a song is handed out when the load
    // succeeds and not otherwise. The free below takes the null of a refused load.
    EXPECT_EQ(result == VEX_OK, song != nullptr);
    vex_song_free(song);
    return result;
}

// Builds a good song with a player at 48000 for act and frees both afterwards, so act must free
// neither, but must free any player it creates itself.
int with_player(int (*act)(VexSong*, VexPlayer*)) {
    const std::vector<uint8_t> bytes = base_song();
    VexSong* song = nullptr;
    VexPlayer* player = nullptr;
    vex_song_load(bytes.data(), bytes.size(), &song);
    vex_player_create(song, 48000, 0, &player);
    const int result = act(song, player);
    vex_player_free(player);
    vex_song_free(song);
    return result;
}

// One test is made for each row, named after its first field, so names must stay distinct once
// their spaces and signs have become underscores.
const ErrorCase ERROR_CASES[] = {
    {"a good song", [] { return load_edited(nullptr); }, VEX_OK},
    {"no bytes",
     [] {
         VexSong* s;
         return vex_song_load(nullptr, 10, &s);
     },
     VEX_ERROR_NO_SONG},
    {"no place for the song", [] { return vex_song_load("x", 1, nullptr); }, VEX_ERROR_ARGUMENT},
    {"not a module",
     [] {
         VexSong* s;
         return vex_song_load("hello, world", 12, &s);
     },
     VEX_ERROR_NOT_XM},
    {"no such file",
     [] {
         VexSong* s;
         return vex_song_load_file("/no/such/song.xm", &s);
     },
     VEX_ERROR_CANNOT_OPEN},
    {"no patterns", [] { return load_edited([](XmBuilder& b) { b.pattern_count(0); }); },
     VEX_ERROR_NO_PATTERNS},
    {"song length 0", [] { return load_edited([](XmBuilder& b) { b.song_length(0); }); },
     VEX_ERROR_SONG_LENGTH},
    {"65 channels", [] { return load_edited([](XmBuilder& b) { b.channels(65); }); },
     VEX_ERROR_CHANNELS},
    {"300 rows", [] { return load_edited([](XmBuilder& b) { b.pattern(300); }); },
     VEX_ERROR_PATTERN_ROWS},
    {"17 samples",
     [] { return load_edited([](XmBuilder& b) { b.instrument().sample_count(17); }); },
     VEX_ERROR_SAMPLE_COUNT},
    {"41-byte sample headers",
     [] {
         return load_edited([](XmBuilder& b) {
             b.instrument().sample(XmSample::square8(4)).sample_header_size(41);
         });
     },
     VEX_ERROR_SAMPLE_HEADER},
    {"a sample of 4194304 frames",
     [] {
         // The header claims 4194304 frames but no sample data follows. The expected code shows
         // that the length is judged before the missing data is noticed.
         return load_edited([](XmBuilder& b) {
             b.instrument().sample(XmSample::header_only(0).length_bytes(4194304));
         });
     },
     VEX_ERROR_SAMPLE_LENGTH},
    {"gigabytes claimed",
     [] {
         return load_edited([](XmBuilder& b) {
             // Sixteen samples pass the count that 17 fails. Each claims 134217728 bytes,
             // 2147483648 in all, and the code expected is the one for the total and not the one
             // for a single sample's length.
             for (int j = 0; j < 16; ++j)
                 b.instrument().sample(XmSample::header_only(0).length_bytes(0x08000000u));
         });
     },
     VEX_ERROR_TOO_LARGE},
    {"no song for a player",
     [] {
         VexPlayer* p;
         return vex_player_create(nullptr, 48000, 0, &p);
     },
     VEX_ERROR_NO_SONG},
    {"rate 7999",
     [] {
         // One below 8000, the lowest rate OtherRatesKeepTheSongsTiming plays at. p starts as null
         // so that the free is valid when the create refuses.
         return with_player([](VexSong* s, VexPlayer*) {
             VexPlayer* p = nullptr;
             const int r = vex_player_create(s, 7999, 0, &p);
             vex_player_free(p);
             return r;
         });
     },
     VEX_ERROR_RATE},
    {"rate 192001",
     [] {
         // One above 192000, the highest rate the tests play at, so the two cases mark the edges
         // of the range.
         return with_player([](VexSong* s, VexPlayer*) {
             VexPlayer* p = nullptr;
             const int r = vex_player_create(s, 192001, 0, &p);
             vex_player_free(p);
             return r;
         });
     },
     VEX_ERROR_RATE},
    {"a flag bit it does not know",
     [] {
         // The known flag beside the unknown bit shows that a valid flag does not make the rest of
         // the word acceptable.
         return with_player([](VexSong* s, VexPlayer*) {
             VexPlayer* p = nullptr;
             const int r = vex_player_create(s, 48000, VEX_PLAY_ONE_PASS | 1u, &p);
             vex_player_free(p);
             return r;
         });
     },
     VEX_ERROR_FLAGS},
    {"order past the end",
     [] {
         // The song of with_player has a single order, number 0, so 1 is the first one past the
         // end.
         return with_player([](VexSong*, VexPlayer* p) { return vex_player_jump_to_order(p, 1); });
     },
     VEX_ERROR_ORDER},
    {"a channel the song lacks",
     [] {
         // The song has channels 0 and 1, so 2 is the first it lacks.
         return with_player([](VexSong*, VexPlayer* p) {
             MusicChannelState c;
             return vex_player_channel(p, 2, &c);
         });
     },
     VEX_ERROR_ARGUMENT},
    {"no song for its facts",
     [] {
         VexSongInfo info;
         return vex_song_info(nullptr, &info);
     },
     VEX_ERROR_ARGUMENT},
    {"a file that ends early",
     [] {
         std::vector<uint8_t> bytes = base_song([](XmBuilder&) {});
         // An XM file has its song length, restart position and channel count in bytes 64 to 69
         // and the pattern count from byte 70, so the cut falls between two counts.
         bytes.resize(70); // in the module header's counts
         VexSong* s = nullptr;
         const int r = vex_song_load(bytes.data(), bytes.size(), &s);
         vex_song_free(s);
         return r;
     },
     VEX_ERROR_ENDS_EARLY},
    {"XM version 1.02 that fails a check",
     [] { return load_edited([](XmBuilder& b) { b.version(0x0102).channels(65); }); },
     VEX_ERROR_VERSION},
};

// Has no state of its own; it exists so that each row of the table runs as a separate test and one
// failing row does not hide the others.
class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, EachBadInputGivesItsCode) {
    EXPECT_EQ(GetParam().call(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Handles, Errors, testing::ValuesIn(ERROR_CASES), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest accepts letters, digits and underscores in the name of a parameterised test, so
    // "41-byte sample headers" becomes 41_byte_sample_headers.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
});

TEST(Handles, EveryErrorHasItsOwnWordsAndTheTenOperationsGiveTheCodes) {
    std::set<std::string> texts;
    // A set drops duplicates, so its size equals the number of codes when no two share their
    // words. The codes run from 0 without gaps, VEX_OK among them.
    for (int e = 0; e < VEX_ERROR_COUNT; ++e) texts.insert(vex_error_string(e));
    EXPECT_EQ(texts.size(), size_t{VEX_ERROR_COUNT});
    EXPECT_STREQ(vex_error_string(VEX_ERROR_COUNT), "unknown error");
    EXPECT_STREQ(vex_error_string(-1), "unknown error");

    // These calls return 1 or 0, and the reason is read separately. The failure comes first on
    // purpose: the successful open after it must put the code back to VEX_OK.
    EXPECT_EQ(music_render_open("/no/such/song.xm", 0, SOURCE_FILE, 25), 0);
    EXPECT_EQ(music_last_error_code(), VEX_ERROR_CANNOT_OPEN);
    const std::vector<uint8_t> bytes = base_song();
    EXPECT_EQ(
        music_render_open(bytes.data(), static_cast<uint32_t>(bytes.size()), SOURCE_MEMORY, 25), 1);
    EXPECT_EQ(music_last_error_code(), VEX_OK);
    music_render_close();
}

// A load reports its words and the song's name as far as it was read, the system's reason when
// the file does not open.
TEST(Handles, ALoadReportsWhyInWords) {
    const std::vector<uint8_t> good = base_song([](XmBuilder& b) { b.name("reported"); });
    // The song's name is in bytes 17 to 36 of an XM file, so it survives the cut and the report
    // can still give the title of a song that did not load.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + 70);
    const std::string dir = ::testing::TempDir();
    // Exactly one source is used in each case: the bytes when the pointer is set, else the path.
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes; // null: the file at path
        std::string path;
        int error;
        std::string reason;
        const char* title;
    };
    const Case cases[] = {
        {"a good song", &good, "", VEX_OK, "", "reported"},
        {"a cut song", &cut, "", VEX_ERROR_ENDS_EARLY, "the file ends early in the module header",
         "reported"},
        {"no such file", nullptr, "/no/such/song.xm", VEX_ERROR_CANNOT_OPEN,
         "cannot open /no/such/song.xm: No such file or directory", ""},
#ifdef _WIN32
        {"a directory", nullptr, dir, VEX_ERROR_CANNOT_OPEN,
         "cannot open " + dir + ": Permission denied", ""}, // the system's own word for it
#else
        {"a directory", nullptr, dir, VEX_ERROR_CANNOT_OPEN,
         "cannot open " + dir + ": not a regular file", ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VexSong* song = nullptr;
        VexLoadReport report;
        // Fills the report with a value that is neither 0 nor a text's end, so a field the load
        // leaves unset shows up as wrong instead of passing as empty.
        std::memset(&report, 0x55, sizeof report);
        const int result =
            c.bytes ? vex_song_load_reported(c.bytes->data(), c.bytes->size(), &song, &report)
                    : vex_song_load_file_reported(c.path.c_str(), &song, &report);
        EXPECT_EQ(result, c.error);
        EXPECT_EQ(report.error, c.error);
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_STREQ(report.title, c.title);
        EXPECT_EQ(song != nullptr, c.error == VEX_OK);
        vex_song_free(song);
    }
    VexLoadReport report;
    // The report is filled even when the call is refused for its arguments, before there is any
    // song to read.
    EXPECT_EQ(vex_song_load_reported(good.data(), good.size(), nullptr, &report),
              VEX_ERROR_ARGUMENT);
    EXPECT_EQ(report.error, VEX_ERROR_ARGUMENT);
    VexSong* song = nullptr;
    // The report is optional: without it the load works as usual.
    EXPECT_EQ(vex_song_load_reported(good.data(), good.size(), &song, nullptr), VEX_OK);
    vex_song_free(song);
}

// A song freed while players of it live stays until the last of them is freed; they play on as
// they would have.
TEST(Handles, ASongFreedFirstLivesOnInItsPlayers) {
    const std::vector<uint8_t> bytes = base_song();
    VexSong* song = nullptr;
    ASSERT_EQ(vex_song_load(bytes.data(), bytes.size(), &song), VEX_OK);
    VexPlayer* kept = nullptr;
    VexPlayer* freed_first = nullptr;
    VexPlayer* alone = nullptr;
    ASSERT_EQ(vex_player_create(song, 48000, VEX_PLAY_NO_LOOP, &kept), VEX_OK);
    ASSERT_EQ(vex_player_create(song, 48000, VEX_PLAY_NO_LOOP, &freed_first), VEX_OK);
    ASSERT_EQ(vex_player_create(song, 48000, VEX_PLAY_NO_LOOP, &alone), VEX_OK);
    // Both buffers start as zeros, so if the short song ends before 4096 frames the unwritten rest
    // is equal and the whole vectors can be compared.
    std::vector<int16_t> expected(2 * 4096), heard(2 * 4096);
    const size_t n = vex_player_render_s16(alone, expected.data(), 4096);
    // Freed while the song's own handle is still held, so the reference play cannot depend on what
    // is tested next.
    vex_player_free(alone);
    vex_song_free(song);
    // Freeing one player after the song's handle must not take the song with it, as kept still
    // needs it.
    vex_player_free(freed_first);
    EXPECT_EQ(vex_player_render_s16(kept, heard.data(), 4096), n);
    EXPECT_EQ(heard, expected);
    vex_player_free(kept); // frees the song: LeakSanitizer tells if it does not
}

// Every call that takes a pointer takes NULL too and does what its header says for it.
TEST(Handles, EveryCallTakesNullAsItsHeaderSays) {
    const std::vector<uint8_t> bytes = base_song();
    const auto size = static_cast<uint32_t>(bytes.size());
    VexSong* song = nullptr;
    VexPlayer* player = nullptr;
    ASSERT_EQ(vex_song_load(bytes.data(), bytes.size(), &song), VEX_OK);
    ASSERT_EQ(vex_player_create(song, 48000, 0, &player), VEX_OK);
    MusicChannelState state;
    VexSongInfo info;
    struct Case {
        // The cases share one song and one player and run in the order of the table, so a case
        // that moves the player affects those after it. std::function is used because many of them
        // capture these.
        const char* call;
        std::function<bool()> as_said;
    };
    const Case cases[] = {
        {"vex_song_load_file(NULL)",
         [] {
             // Starts as a pointer that is not null, so the check sees whether the call itself
             // clears it.
             VexSong* s = reinterpret_cast<VexSong*>(1);
             return vex_song_load_file(nullptr, &s) == VEX_ERROR_NO_SONG && !s;
         }},
        {"vex_song_load_file(path, NULL)",
         [] { return vex_song_load_file("song.xm", nullptr) == VEX_ERROR_ARGUMENT; }},
        {"vex_song_free(NULL)", [] { return vex_song_free(nullptr), true; }},
        {"vex_song_info(song, NULL)",
         [&] { return vex_song_info(song, nullptr) == VEX_ERROR_ARGUMENT; }},
        {"vex_song_instrument_name(NULL)", [] { return !vex_song_instrument_name(nullptr, 0); }},
        {"vex_song_sample_name(NULL)", [] { return !vex_song_sample_name(nullptr, 0, 0); }},
        {"vex_player_create(song, NULL)",
         [&] { return vex_player_create(song, 48000, 0, nullptr) == VEX_ERROR_ARGUMENT; }},
        {"vex_player_free(NULL)", [] { return vex_player_free(nullptr), true; }},
        {"vex_player_render_s16(NULL)",
         [] {
             int16_t out[2 * 64];
             return vex_player_render_s16(nullptr, out, 64) == 0;
         }},
        {"vex_player_render_s16(player, NULL)",
         [&] { return vex_player_render_s16(player, nullptr, 64) == 0; }},
        {"vex_player_render_f32(NULL)",
         [] {
             float out[2 * 64];
             return vex_player_render_f32(nullptr, out, 64) == 0;
         }},
        {"vex_player_render_f32(player, NULL)",
         [&] { return vex_player_render_f32(player, nullptr, 64) == 0; }},
        {"vex_player_set_volume(NULL)", [] { return vex_player_set_volume(nullptr, 3), true; }},
        {"vex_player_jump_to_order(NULL)",
         [] { return vex_player_jump_to_order(nullptr, 0) == VEX_ERROR_ARGUMENT; }},
        {"vex_player_seek_ms(NULL)",
         [] { return vex_player_seek_ms(nullptr, 0, nullptr) == VEX_ERROR_ARGUMENT; }},
        {"vex_player_seek_ms(player, ms, NULL)",
         [&] { return vex_player_seek_ms(player, 10, nullptr) == VEX_OK; }},
        {"vex_player_frames(NULL)", [] { return vex_player_frames(nullptr) == 0; }},
        {"vex_player_position(NULL)", [] { return vex_player_position(nullptr) == 0; }},
        {"vex_player_ended(NULL)", [] { return vex_player_ended(nullptr) == 0; }},
        {"vex_player_channel(NULL)",
         [&] { return vex_player_channel(nullptr, 0, &state) == VEX_ERROR_ARGUMENT; }},
        {"vex_player_channel(player, 0, NULL)",
         [&] { return vex_player_channel(player, 0, nullptr) == VEX_ERROR_ARGUMENT; }},
        {"vex_player_note_events(NULL)",
         [] {
             VexNoteEvent e[4];
             return vex_player_note_events(nullptr, e, 4) == 0;
         }},
        {"vex_player_note_events(player, NULL)",
         [&] {
             // The player is still at the first note: the refused renders gave no frames, and the
             // seek to 10 ms landed on the start of the first row. These 64 frames therefore hold
             // one event, and the count is returned although there is nowhere to write it.
             int16_t out[2 * 64];
             vex_player_render_s16(player, out, 64); // the song's first note starts here
             return vex_player_note_events(player, nullptr, 4) == 1;
         }},
        {"music_scan(NULL)",
         [] {
             MusicPass pass;
             return music_scan(nullptr, 0, SOURCE_MEMORY, 48000, &pass) == 0 &&
                    music_last_error_code() == VEX_ERROR_NO_SONG;
         }},
        {"music_scan(song, NULL)",
         [&] { return music_scan(bytes.data(), size, SOURCE_MEMORY, 48000, nullptr) == 1; }},
        {"music_render_open(NULL)",
         [] {
             return music_render_open(nullptr, 0, SOURCE_MEMORY, 25) == 0 &&
                    music_last_error_code() == VEX_ERROR_NO_SONG;
         }},
        {"music_render_block(NULL)",
         [&] {
             MusicBlockInfo block_info;
             // The open must succeed for the second half to be tried, so a refusal is the block
             // call's and not the open's. The result is kept in a variable because the render has
             // to be closed before returning.
             const bool refused = music_render_open(bytes.data(), size, SOURCE_MEMORY, 25) == 1 &&
                                  music_render_block(nullptr, &block_info) == 0;
             music_render_close();
             return refused;
         }},
        {"music_render_block(out, NULL)",
         [&] {
             uint8_t block[MUSIC_RENDER_BLOCK_BYTES];
             const bool rendered = music_render_open(bytes.data(), size, SOURCE_MEMORY, 25) == 1 &&
                                   music_render_block(block, nullptr) == 1;
             music_render_close();
             return rendered;
         }},
        {"music_render_set_trace(NULL)",
         [] { return music_render_set_trace(nullptr, nullptr), true; }},
        {"music_view_open(NULL)",
         [] {
             return music_view_open(nullptr, 0, SOURCE_MEMORY) == 0 &&
                    music_last_error_code() == VEX_ERROR_NO_SONG;
         }},
        {"music_view_song/pattern/instrument/sample(NULL)",
         [&] {
             // One open view serves the four calls; the first that accepts a null target makes the
             // whole false. The view is closed before the result is returned, as later cases would
             // otherwise find it open.
             const bool refused =
                 music_view_open(bytes.data(), size, SOURCE_MEMORY) == 1 &&
                 music_view_song(nullptr) == 0 && music_view_pattern(0, nullptr) == 0 &&
                 music_view_instrument(0, nullptr) == 0 && music_view_sample(0, 0, nullptr) == 0;
             music_view_close();
             return refused;
         }},
        {"vex_song_info(NULL)",
         [&] { return vex_song_info(nullptr, &info) == VEX_ERROR_ARGUMENT; }},
    };
    // EXPECT goes on after a failure, so one run names each call that does not behave as said.
    for (const Case& c : cases) EXPECT_TRUE(c.as_said()) << c.call;
    vex_player_free(player);
    vex_song_free(song);
}

// Names come from the loader, and asking about a song while another renders leaves it alone.
TEST(Handles, NamesAndFactsOfOneSongBesideAnother) {
    XmBuilder b;
    b.name("Two names").channels(3).speed(4).bpm(140).order({0, 0});
    b.pattern(8).cell(0, 0, {.note = 49, .instrument = 1});
    // An instrument's header is found by stepping over the sample data before it, so reading the
    // name "after packed" correctly also shows that the packed sample was stepped over by its
    // right size.
    b.instrument().name("lead").sample(XmSample::packed4({}, {1, 2, 3}).name("packed"));
    b.instrument().name("after packed").sample(XmSample::square8(16).name("square"));
    // The built bytes are gone once this statement ends, so the names compared below must come
    // from what the song itself keeps.
    const SongPtr song = load(b.build());
    VexSongInfo info;
    ASSERT_EQ(vex_song_info(song.get(), &info), VEX_OK);
    EXPECT_STREQ(info.title, "Two names");
    EXPECT_EQ(info.channels, 3u);
    EXPECT_EQ(info.orders, 2u);
    EXPECT_EQ(info.speed, 4u);
    EXPECT_EQ(info.bpm, 140u);
    // Two orders of 8 rows of 4 ticks are 64 ticks. A tick is 48000 * 2.5 / 140 frames, rounded
    // down to 857 before multiplying, which makes 54848 frames.
    EXPECT_EQ(info.pass_frames, 2u * 8 * 4 * (120000 / 140));
    EXPECT_STREQ(vex_song_instrument_name(song.get(), 0), "lead");
    EXPECT_STREQ(vex_song_sample_name(song.get(), 0, 0), "packed");
    EXPECT_STREQ(vex_song_instrument_name(song.get(), 1), "after packed");
    EXPECT_STREQ(vex_song_sample_name(song.get(), 1, 0), "square");
    // Index 1 is the first sample instrument 1 lacks, and 2 the first instrument the song lacks;
    // an index past the end gives null, not an empty name.
    EXPECT_EQ(vex_song_sample_name(song.get(), 1, 1), nullptr);
    EXPECT_EQ(vex_song_instrument_name(song.get(), 2), nullptr);
}

} // namespace
} // namespace vex
