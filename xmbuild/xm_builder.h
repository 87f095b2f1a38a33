// XmBuilder: writes the bytes of an XM module from a few lines of C++, for test fixtures and for
// the build step that makes the embedded song.
//
//   XmBuilder b;
//   b.channels(4).speed(6).bpm(125).order({0, 1});
//   b.pattern(64).cell(0, 0, {.note = 49, .instrument = 1}).cell(16, 1, {.note = 97});
//   b.pattern(0).empty();                          // header only, packed size 0
//   b.instrument().fadeout(256).volume_envelope({{0, 64}, {32, 0}}, ENV_ON)
//       .sample(XmSample::square8(128).loop_forward(0, 128).volume(48));
//   std::vector<uint8_t> bytes = b.build();
//
// Sample frames are given as PCM and delta-encoded by the builder (pcm8, pcm16, square8, ...), or
// as the file's raw deltas (deltas8, deltas16, packed4). Loop points are given in frames and
// written in bytes. Every count and size field defaults to what the data implies and can be
// overridden to write a deliberately inconsistent file; patch(), truncate() and append() edit the
// finished bytes. Nothing here validates: a broken file is a legitimate product.
//
// Defaults: id "Extended Module: ", version 0x0104, header size 276, 4 channels, linear
// frequencies, speed 6, 125 bpm, order list {0}, song length = size of the order list, pattern
// and instrument counts = the number added; instrument header size 263, sample header size 40;
// sample volume 64, panning 128, keymap all slot 0.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

struct XmCell {
    uint8_t note = 0; // 0 none, 1..96, 97 key-off
    uint8_t instrument = 0;
    uint8_t volume_column = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

// How cells are written: mask bytes (a full cell as its 5 raw bytes, the way trackers write
// them), mask bytes always (even for full cells), or 5 raw bytes always (note must be below 0x80).
enum class XmPacking { mask, mask_always, full };

struct XmEnvPoint {
    uint16_t time;
    uint16_t value;
};

class XmPattern {
  public:
    explicit XmPattern(uint16_t rows) : rows_(rows) {}

    XmPattern& cell(uint32_t row, uint32_t channel, XmCell cell);
    // The same cell on every row from..to (inclusive) of one channel, every `step` rows.
    XmPattern& column(uint32_t channel, uint32_t from, uint32_t to, XmCell cell, uint32_t step = 1);
    XmPattern& packing(XmPacking packing);
    // Writes the header only, with packed size 0, however many cells were set.
    XmPattern& empty();
    // Raw overrides of the 9-byte header and the packed data.
    XmPattern& header_length(uint32_t value); // field at offset 0, default 9; layout unchanged
    XmPattern& packing_type(uint8_t value);
    XmPattern& row_count(uint16_t value); // field only; cells are still packed for the real rows
    XmPattern& packed_size(uint16_t value);
    XmPattern& data(std::vector<uint8_t> bytes); // replaces the packed cell data

    uint16_t rows() const { return rows_; }
    // The cells row-major for `channels` channels, unset ones zero, those outside dropped.
    std::vector<XmCell> cells(uint32_t channels) const;

  private:
    friend class XmBuilder;
    struct Entry {
        uint32_t row, channel;
        XmCell cell;
    };
    std::vector<uint8_t> packed(uint32_t channels) const;

    uint16_t rows_;
    std::vector<Entry> entries_;
    XmPacking packing_ = XmPacking::mask;
    bool empty_ = false;
    uint32_t header_length_ = 9;
    uint8_t packing_type_ = 0;
    std::optional<uint16_t> row_count_;
    std::optional<uint16_t> packed_size_;
    std::optional<std::vector<uint8_t>> data_;
};

class XmSample {
  public:
    // PCM frames, delta-encoded on output.
    static XmSample pcm8(std::vector<int8_t> frames);
    static XmSample pcm16(std::vector<int16_t> frames);
    // Square waves of `frames` frames: first half +amplitude, second half -amplitude.
    static XmSample square8(uint32_t frames, int8_t amplitude = 64);
    static XmSample square16(uint32_t frames, int16_t amplitude = 16384);
    // The file's delta values as stored.
    static XmSample deltas8(std::vector<int8_t> deltas);
    static XmSample deltas16(std::vector<int16_t> deltas);
    // 4-bit packed (packing byte 0xAD): the delta table and one table index (0..15) per frame,
    // two per byte, low nibble first.
    static XmSample packed4(std::array<int8_t, 16> table, std::vector<uint8_t> indices);
    // A sample of `frames` frames (8-bit) with no data written: for headers that claim more than
    // the file holds.
    static XmSample header_only(uint32_t frames);

    XmSample& loop_forward(uint32_t start, uint32_t length); // frames
    XmSample& loop_pingpong(uint32_t start, uint32_t length);
    XmSample& loop(uint8_t type, uint32_t start, uint32_t length); // any type, 3 included
    XmSample& volume(uint8_t value);
    XmSample& finetune(int8_t value);
    XmSample& panning(uint8_t value);
    XmSample& relative_note(int8_t value);
    XmSample& name(std::string_view value);
    // Raw overrides of header fields, in the file's units (bytes) and bits.
    XmSample& length_bytes(uint32_t value);
    XmSample& loop_start_bytes(uint32_t value);
    XmSample& loop_length_bytes(uint32_t value);
    XmSample& type_byte(uint8_t value); // replaces loop type and 16-bit bit together
    XmSample& packing_byte(uint8_t value);
    XmSample& data(std::vector<uint8_t> bytes); // replaces the data bytes written

    uint32_t frames() const;
    bool is_16bit() const { return is_16bit_; }

  private:
    friend class XmInstrument;
    std::vector<uint8_t> header() const; // 40 bytes
    std::vector<uint8_t> body() const;

    bool is_16bit_ = false;
    bool packed4_ = false;
    std::vector<uint8_t> data_; // as written to the file
    uint32_t frames_ = 0;
    uint8_t loop_type_ = 0;
    uint32_t loop_start_ = 0, loop_length_ = 0;
    uint8_t volume_ = 64;
    int8_t finetune_ = 0;
    uint8_t panning_ = 128;
    int8_t relative_note_ = 0;
    std::string name_;
    std::optional<uint32_t> length_bytes_, loop_start_bytes_, loop_length_bytes_;
    std::optional<uint8_t> type_byte_, packing_byte_;
};

class XmInstrument {
  public:
    XmInstrument& sample(XmSample sample);
    XmInstrument& name(std::string_view value);
    XmInstrument& type(uint8_t value);
    // Keymap: every note to one slot (the default is slot 0), or one note (0..95) to a slot.
    XmInstrument& keymap_all(uint8_t slot);
    XmInstrument& keymap(uint32_t note, uint8_t slot);
    XmInstrument& keymap(const std::array<uint8_t, 96>& map);
    // Up to 12 points are stored; the point count defaults to the number given.
    XmInstrument& volume_envelope(std::vector<XmEnvPoint> points, uint8_t flags = 1,
                                  uint8_t sustain = 0, uint8_t loop_start = 0,
                                  uint8_t loop_end = 0);
    XmInstrument& panning_envelope(std::vector<XmEnvPoint> points, uint8_t flags = 1,
                                   uint8_t sustain = 0, uint8_t loop_start = 0,
                                   uint8_t loop_end = 0);
    XmInstrument& volume_point_count(uint8_t value);
    XmInstrument& panning_point_count(uint8_t value);
    XmInstrument& vibrato(uint8_t type, uint8_t sweep, uint8_t depth, uint8_t rate);
    XmInstrument& fadeout(uint16_t value); // as in the file, before the loader doubles it
    // Raw overrides: the header size field and layout (the 241-byte layout is truncated or
    // zero-padded to it), the sample count word, and the sample header size field and layout.
    XmInstrument& header_size(uint32_t value);
    XmInstrument& sample_count(uint16_t value);
    XmInstrument& sample_header_size(uint32_t value);
    // Writes the header as if the instrument had samples (bytes 33..240) even with none.
    XmInstrument& extended_header(bool on = true);

  private:
    friend class XmBuilder;
    std::vector<uint8_t> bytes() const;

    struct Envelope {
        std::vector<XmEnvPoint> points;
        std::optional<uint8_t> count;
        uint8_t flags = 0, sustain = 0, loop_start = 0, loop_end = 0;
    };
    std::vector<XmSample> samples_;
    std::string name_;
    uint8_t type_ = 0;
    std::array<uint8_t, 96> keymap_{};
    Envelope volume_, panning_;
    uint8_t vibrato_type_ = 0, vibrato_sweep_ = 0, vibrato_depth_ = 0, vibrato_rate_ = 0;
    uint16_t fadeout_ = 0;
    uint32_t header_size_ = 263;
    std::optional<uint16_t> sample_count_;
    uint32_t sample_header_size_ = 40;
    bool extended_ = false;
};

class XmBuilder {
  public:
    XmBuilder& id_text(std::string_view value); // 17 bytes
    XmBuilder& name(std::string_view value);    // 20 bytes, zero-padded; any byte values
    XmBuilder& tracker(std::string_view value); // 20 bytes
    XmBuilder& version(uint16_t value);
    // The field at offset 60 and the layout: patterns start at 60 + value. Below 276 the
    // 336-byte header is cut short (never below its first 64 bytes); above, zero-padded.
    XmBuilder& header_size(uint32_t value);
    XmBuilder& song_length(uint16_t value); // default: size of the order list
    XmBuilder& restart(uint16_t value);
    XmBuilder& channels(uint16_t value);      // the whole word; cells are packed for its low byte
    XmBuilder& pattern_count(uint16_t value); // default: patterns added
    XmBuilder& instrument_count(uint16_t value); // default: instruments added
    XmBuilder& flags(uint16_t value);            // default 1: linear frequencies
    XmBuilder& speed(uint16_t value);
    XmBuilder& bpm(uint16_t value);
    XmBuilder& order(std::vector<uint8_t> orders); // at most 256 entries are stored

    // Added in file order; the references stay valid while the builder lives.
    XmPattern& pattern(uint16_t rows = 64);
    XmInstrument& instrument();

    // Edits of the finished bytes, applied in the order given.
    XmBuilder& patch(size_t offset, std::vector<uint8_t> bytes); // grows the file if needed
    XmBuilder& patch_u16(size_t offset, uint16_t value);
    XmBuilder& patch_u32(size_t offset, uint32_t value);
    XmBuilder& truncate(size_t size);
    XmBuilder& append(std::vector<uint8_t> bytes);

    std::vector<uint8_t> build() const;
    // Writes build() to a file; false on an I/O error.
    bool save(const std::string& path) const;

    uint32_t channel_low_byte() const { return channels_ & 0xFF; }

  private:
    struct Edit {
        enum Kind { patch, truncate, append } kind;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    std::string id_text_ = "Extended Module: ";
    std::string name_;
    std::string tracker_ = "XmBuilder";
    uint16_t version_ = 0x0104;
    uint32_t header_size_ = 276;
    std::optional<uint16_t> song_length_;
    uint16_t restart_ = 0;
    uint16_t channels_ = 4;
    std::optional<uint16_t> pattern_count_, instrument_count_;
    uint16_t flags_ = 1;
    uint16_t speed_ = 6;
    uint16_t bpm_ = 125;
    std::vector<uint8_t> orders_ = {0};
    std::deque<XmPattern> patterns_;
    std::deque<XmInstrument> instruments_;
    std::vector<Edit> edits_;
};

} // namespace vex
