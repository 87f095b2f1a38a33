// Song records: what a loaded XM module consists of, laid out for the play routines.
//
// The loader (loader.cpp) is the only writer; afterwards a song is read-only, so any number of
// players may read it at once (what playing changes lives in each player's PlayState).
// Everything of variable size lives in the song heap and is released with it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vex {

struct SongHeap;

constexpr uint32_t MAX_CHANNELS = 64;
constexpr uint32_t MAX_ORDERS = 256;
constexpr uint32_t MAX_ROWS = 256;
constexpr uint32_t MAX_SAMPLES_PER_INSTRUMENT = 16;
constexpr uint32_t MAX_SAMPLE_FRAMES = 0x400000; // frames; a sample must be shorter
constexpr uint32_t BLANK_PATTERN_ROWS = 64;
constexpr uint32_t ENVELOPE_POINTS = 12; // points stored per envelope
constexpr uint16_t FLAG_LINEAR_FREQUENCIES = 1;
constexpr uint8_t PACKED_DELTA_MARK = 0xAD;

constexpr uint8_t LOOP_NONE = 0;
constexpr uint8_t LOOP_FORWARD = 1;
constexpr uint8_t LOOP_PINGPONG = 2;

constexpr uint8_t ENV_ON = 1;
constexpr uint8_t ENV_SUSTAIN = 2;
constexpr uint8_t ENV_LOOP = 4;

// One unpacked cell; a zero byte means "nothing" in every position.
struct Cell {
    uint8_t note;          // 0 none, 1..96 a note, 97+ key-off
    uint8_t instrument;    // 0 none, 1..n
    uint8_t volume_column; // raw volume-column byte
    uint8_t effect;
    uint8_t param;
};
static_assert(sizeof(Cell) == 5);

struct Pattern {
    uint16_t row_count;
    uint16_t packed_size; // 0 marks an empty pattern
    Cell* cells;          // row_count x channel_count, row-major; null for an empty pattern
};

struct EnvelopePoint {
    uint16_t time;  // ticks
    uint16_t value; // 0..64
};
static_assert(sizeof(EnvelopePoint) == 4);

// A 20-byte header followed by length + 3 signed 16-bit frames (guard frame and two spares), then
// SAMPLE_LOAD_SLACK_FRAMES zero frames that no voice plays: the mixer's wide loads may reach
// into them, and the lanes that do are never used.
constexpr uint32_t SAMPLE_SPARE_FRAMES = 3;
constexpr uint32_t SAMPLE_LOAD_SLACK_FRAMES = 64;
struct Sample {
    uint32_t length; // frames, below MAX_SAMPLE_FRAMES
    uint32_t loop_start;
    uint32_t loop_length;
    uint8_t volume;
    int8_t finetune;
    uint8_t is_16bit;
    uint8_t panning;
    int8_t relative_note;
    uint8_t packing;
    uint8_t loop_type;
    uint8_t spare;
    int16_t data[]; // frames follow the header in the same heap block
};
static_assert(sizeof(Sample) == 20);

struct Instrument {
    Sample* samples[MAX_SAMPLES_PER_INSTRUMENT];
    // From keymap to fadeout: the file's instrument header bytes 33..240, in file order.
    uint8_t keymap[96];
    EnvelopePoint volume_envelope[ENVELOPE_POINTS];
    EnvelopePoint panning_envelope[ENVELOPE_POINTS];
    uint8_t volume_point_count;
    uint8_t panning_point_count;
    uint8_t volume_sustain;
    uint8_t volume_loop_start;
    uint8_t volume_loop_end;
    uint8_t panning_sustain;
    uint8_t panning_loop_start;
    uint8_t panning_loop_end;
    uint8_t volume_envelope_flags;
    uint8_t panning_envelope_flags;
    uint8_t vibrato_type;
    uint8_t vibrato_sweep;
    uint8_t vibrato_depth;
    uint8_t vibrato_rate;
    uint16_t fadeout; // file value doubled, 16 bits kept; scale 65536 = full
};
constexpr size_t INSTRUMENT_FILE_BYTES = 208; // header bytes 33..240
static_assert(offsetof(Instrument, fadeout) + 2 - offsetof(Instrument, keymap) ==
              INSTRUMENT_FILE_BYTES);

struct Module {
    Pattern* patterns;       // pattern_count entries
    Instrument* instruments; // low byte of instrument_count entries (may be 0)
    uint32_t channel_count;  // 1..MAX_CHANNELS
    // The file header's words from offset 64 on, in the file's order and widths.
    uint16_t song_length; // 1..MAX_ORDERS
    uint16_t restart_position;
    uint16_t file_channel_count;
    uint16_t pattern_count;
    uint16_t instrument_count;
    uint16_t flags;
    uint16_t default_speed;
    uint16_t default_bpm;
    uint8_t order_table[256];
};

constexpr uint32_t NAME_BYTES = 23; // 22 printable characters at most, zero-terminated

// One pass through a song as VEX_PLAY_ONE_PASS plays it, counted by the sequencer alone.
constexpr uint32_t PASS_NO_END = 2; // VEX_PASS_NO_END
struct PassScan {
    uint64_t frames; // at the scan's rate, at most its limit (or a tick more)
    uint32_t rows;   // rows played, the repeats of pattern loops included
    uint32_t end;    // VEX_PASS_ENDS, VEX_PASS_GOES_BACK or VEX_PASS_NO_END
    int32_t loop_order, loop_row;
};

// The names the file gives an instrument and its samples, printable bytes only.
struct InstrumentNames {
    char instrument[NAME_BYTES];
    char samples[MAX_SAMPLES_PER_INSTRUMENT][NAME_BYTES];
};

// Played wherever a note maps to no sample: no frames, so a voice given it stops at once.
extern const Sample SILENT_SAMPLE;

// The sample slots a player keeps a finetune for (set-finetune changes a sample for the rest of
// a play): slot 0 is SILENT_SAMPLE, 1 + 16 i + j sample j of instrument i.
inline uint32_t finetune_slots(const Module& m) {
    return 1 + (m.instrument_count & 0xFFu) * MAX_SAMPLES_PER_INSTRUMENT;
}

} // namespace vex

// A loaded song: the records above in a heap of their own, its names, and what a scan of one
// pass found. Immutable once loaded but for the count of its holders: the song's handle and each
// player of it, the last of which frees it.
struct VexSong {
    mutable std::atomic<uint32_t> holders;
    vex::SongHeap* heap;
    vex::Module module;
    vex::InstrumentNames* names; // one per instrument; null when there are none
    char title[24];              // printable bytes of the song name, at most 20, zero-filled
    char tracker[24];            // the tracker that wrote it, as the file names it
    uint32_t version;            // the header's format version word
    vex::PassScan pass;          // one pass at 48000 frames per second, as the load scanned it
};

// The length of the song's pass in frames at 48000 per second; 0 when it has no end.
inline uint64_t song_pass_frames(const VexSong& song) {
    return song.pass.end == vex::PASS_NO_END ? 0 : song.pass.frames;
}
