/*
 * Builds an XM module in memory, byte by byte, and can save it to a file. Callers describe
 * patterns, samples and instruments through chained setters, which only record values; the bytes
 * are produced when XmBuilder::build runs, asking each pattern for its packed cells and each
 * instrument for its header, sample headers and sample data. Sizes and counts are derived from the
 * content unless a setter has overridden them, and such an override changes the written field but
 * not the content, so a file can contradict itself on purpose. Edits to raw bytes are queued
 * separately and run last, on the finished file.
 */
#include "xmbuild/xm_builder.h"

#include <algorithm>
#include <cstdio>

namespace vex {

namespace {

void put_u8(std::vector<uint8_t>& out, uint8_t v) {
    out.push_back(v);
}
// Low byte first whatever the host's byte order: 0x1234 is written as 34 12.
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so that with put_u16 the whole value is little-endian: 0x11223344
// becomes 44 33 22 11.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, static_cast<uint16_t>(v));
    put_u16(out, static_cast<uint16_t>(v >> 16));
}
// Exactly `size` bytes of text, zero-padded or cut.
void put_text(std::vector<uint8_t>& out, std::string_view text, size_t size) {
    // Text that fills the field leaves no zero at its end, so a reader must go by the field's
    // size.
    for (size_t i = 0; i < size; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}
// Cut or zero-pad `bytes` to `size`.
void fit(std::vector<uint8_t>& bytes, size_t size) {
    bytes.resize(size, 0);
}

} // namespace

// ---- XmPattern ----------------------------------------------------------------------------------

XmPattern& XmPattern::cell(uint32_t row, uint32_t channel, XmCell cell) {
    // Setting a position again replaces its cell, so there is at most one entry for each row and
    // channel and the last call wins. The range is not checked here, because the channel count is
    // only known when the song is built.
    for (Entry& e : entries_) {
        if (e.row == row && e.channel == channel) {
            e.cell = cell;
            return *this;
        }
    }
    entries_.push_back({row, channel, cell});
    return *this;
}

XmPattern& XmPattern::column(uint32_t channel, uint32_t from, uint32_t to, XmCell c,
                             uint32_t step) {
    // The last row is included: from 0 to 8 with step 4 sets rows 0, 4 and 8. A step of 0 counts
    // as 1, since the loop would otherwise stay on the same row.
    for (uint32_t row = from; row <= to; row += std::max<uint32_t>(step, 1)) cell(row, channel, c);
    return *this;
}

XmPattern& XmPattern::packing(XmPacking value) {
    packing_ = value;
    return *this;
}
// Takes precedence over cells and over bytes given to data: build then writes no pattern data, and
// a size of 0 unless packed_size says otherwise.
XmPattern& XmPattern::empty() {
    empty_ = true;
    return *this;
}
// Changes the length field alone; build still writes the same nine header bytes.
XmPattern& XmPattern::header_length(uint32_t value) {
    header_length_ = value;
    return *this;
}
XmPattern& XmPattern::packing_type(uint8_t value) {
    packing_type_ = value;
    return *this;
}
// Changes the header field alone; the cells packed still follow the rows the pattern was made
// with.
XmPattern& XmPattern::row_count(uint16_t value) {
    row_count_ = value;
    return *this;
}
XmPattern& XmPattern::packed_size(uint16_t value) {
    packed_size_ = value;
    return *this;
}
// These bytes are written as they are, in place of the packed cells; the size field follows their
// number.
XmPattern& XmPattern::data(std::vector<uint8_t> bytes) {
    data_ = std::move(bytes);
    return *this;
}

// Lays the sparse entries out row by row, with untouched positions left as default cells. With 4
// channels, row 2, channel 1 lands at index 2 * 4 + 1 = 9.
std::vector<XmCell> XmPattern::cells(uint32_t channels) const {
    std::vector<XmCell> out(size_t{rows_} * channels);
    for (const Entry& e : entries_) {
        // Cells outside the rows and channels written are dropped (a song of 0 channels, ...).
        if (e.row >= rows_ || e.channel >= channels) continue;
        out[size_t{e.row} * channels + e.channel] = e.cell;
    }
    return out;
}

// Encodes each cell either as five plain bytes or as a mask byte followed by its nonzero fields.
std::vector<uint8_t> XmPattern::packed(uint32_t channels) const {
    if (data_) return *data_;
    std::vector<uint8_t> out;
    for (const XmCell& c : cells(channels)) {
        const uint8_t fields[5] = {c.note, c.instrument, c.volume_column, c.effect, c.param};
        bool all = true;
        for (uint8_t f : fields) all = all && f != 0;
        // A reader takes a first byte with its high bit set for a mask, so under mask packing a
        // cell goes out plain only if its note is below 0x80. It must also have all five fields
        // nonzero, where a mask would cost a sixth byte. Full packing writes five bytes without
        // these checks.
        if (packing_ == XmPacking::full || (packing_ == XmPacking::mask && all && c.note < 0x80)) {
            out.insert(out.end(), fields, fields + 5);
            continue;
        }
        // Bit 7 marks the mask, bits 0 to 4 tell which fields follow. Note 49 with volume column
        // 0x40 gives 0x80 | 1 | 4 = 0x85, so the cell is 85 31 40; an empty cell is the single
        // byte 80.
        uint8_t mask = 0x80;
        for (int i = 0; i < 5; ++i)
            if (fields[i] != 0) mask |= static_cast<uint8_t>(1u << i);
        out.push_back(mask);
        for (uint8_t f : fields)
            if (f != 0) out.push_back(f);
    }
    return out;
}

// ---- XmSample -----------------------------------------------------------------------------------

namespace {

// With an odd number of frames the negative half is the longer one: 5 frames give 2 high and 3
// low.
std::vector<int8_t> square_values8(uint32_t frames, int8_t amplitude) {
    std::vector<int8_t> v(frames);
    for (uint32_t i = 0; i < frames; ++i)
        v[i] = i < frames / 2 ? amplitude : static_cast<int8_t>(-amplitude);
    return v;
}

} // namespace

// Takes values that are differences already and stores them unchanged; pcm8 is the way in for
// plain amplitudes.
XmSample XmSample::deltas8(std::vector<int8_t> deltas) {
    XmSample s;
    s.frames_ = static_cast<uint32_t>(deltas.size());
    s.data_.assign(deltas.begin(), deltas.end());
    return s;
}

// The 16-bit flag set here also makes the header count two bytes per frame for the length and the
// loop.
XmSample XmSample::deltas16(std::vector<int16_t> deltas) {
    XmSample s;
    s.is_16bit_ = true;
    s.frames_ = static_cast<uint32_t>(deltas.size());
    for (int16_t d : deltas) put_u16(s.data_, static_cast<uint16_t>(d));
    return s;
}

// Turns amplitudes into differences from the frame before, starting from 0, in place. They wrap at
// 8 bits, which a reader's wrapping sum undoes: 100, -100 is stored as 100, 56, and 100 + 56 = 156
// wraps back to -100.
XmSample XmSample::pcm8(std::vector<int8_t> frames) {
    int8_t previous = 0;
    for (int8_t& f : frames) {
        // Kept before the frame is overwritten, as the next difference needs the amplitude and not
        // the delta.
        const int8_t value = f;
        f = static_cast<int8_t>(value - previous);
        previous = value;
    }
    return deltas8(std::move(frames));
}

// As pcm8, wrapping at 16 bits: 30000, -30000 is stored as 30000, 5536.
XmSample XmSample::pcm16(std::vector<int16_t> frames) {
    int16_t previous = 0;
    for (int16_t& f : frames) {
        const int16_t value = f;
        f = static_cast<int16_t>(value - previous);
        previous = value;
    }
    return deltas16(std::move(frames));
}

XmSample XmSample::square8(uint32_t frames, int8_t amplitude) {
    return pcm8(square_values8(frames, amplitude));
}

XmSample XmSample::square16(uint32_t frames, int16_t amplitude) {
    std::vector<int16_t> v(frames);
    for (uint32_t i = 0; i < frames; ++i)
        v[i] = i < frames / 2 ? amplitude : static_cast<int16_t>(-amplitude);
    return pcm16(std::move(v));
}

// The data is the 16-byte table followed by two indices per byte, the earlier one in the low four
// bits. Indices 3, 10, 5 become A3 05, the missing last one counting as 0. The frame count is the
// number of indices, so the header gives length 3 here although 18 bytes follow.
XmSample XmSample::packed4(std::array<int8_t, 16> table, std::vector<uint8_t> indices) {
    XmSample s;
    s.packed4_ = true;
    s.frames_ = static_cast<uint32_t>(indices.size());
    s.data_.assign(table.begin(), table.end());
    for (size_t i = 0; i < indices.size(); i += 2) {
        const uint8_t low = indices[i] & 15;
        const uint8_t high = i + 1 < indices.size() ? indices[i + 1] & 15 : 0;
        s.data_.push_back(static_cast<uint8_t>(low | high << 4));
    }
    return s;
}

// Declares frames but holds no data, so the header promises bytes that the body does not supply.
XmSample XmSample::header_only(uint32_t frames) {
    XmSample s;
    s.frames_ = frames;
    return s;
}

// Start and length are in frames; header turns them into bytes. Only the two low bits of the type
// reach the file, unless type_byte replaces the whole byte.
XmSample& XmSample::loop(uint8_t type, uint32_t start, uint32_t length) {
    loop_type_ = type;
    loop_start_ = start;
    loop_length_ = length;
    return *this;
}
XmSample& XmSample::loop_forward(uint32_t start, uint32_t length) {
    return loop(1, start, length);
}
XmSample& XmSample::loop_pingpong(uint32_t start, uint32_t length) {
    return loop(2, start, length);
}
XmSample& XmSample::volume(uint8_t value) {
    volume_ = value;
    return *this;
}
XmSample& XmSample::finetune(int8_t value) {
    finetune_ = value;
    return *this;
}
XmSample& XmSample::panning(uint8_t value) {
    panning_ = value;
    return *this;
}
XmSample& XmSample::relative_note(int8_t value) {
    relative_note_ = value;
    return *this;
}
XmSample& XmSample::name(std::string_view value) {
    name_ = std::string(value);
    return *this;
}
// Replaces the header's length field, in bytes and not scaled for 16-bit samples. The frame count
// and the body stay as they were.
XmSample& XmSample::length_bytes(uint32_t value) {
    length_bytes_ = value;
    return *this;
}
XmSample& XmSample::loop_start_bytes(uint32_t value) {
    loop_start_bytes_ = value;
    return *this;
}
XmSample& XmSample::loop_length_bytes(uint32_t value) {
    loop_length_bytes_ = value;
    return *this;
}
// Replaces the whole byte, so the loop type and the 16-bit flag must be included in the value.
XmSample& XmSample::type_byte(uint8_t value) {
    type_byte_ = value;
    return *this;
}
XmSample& XmSample::packing_byte(uint8_t value) {
    packing_byte_ = value;
    return *this;
}
// Swaps the body only: the frame count, and with it the header's length, still comes from how the
// sample was made.
XmSample& XmSample::data(std::vector<uint8_t> bytes) {
    data_ = std::move(bytes);
    return *this;
}

uint32_t XmSample::frames() const {
    return frames_;
}

// Produces 40 bytes: three 32-bit sizes, six single bytes and 22 bytes of name.
std::vector<uint8_t> XmSample::header() const {
    const uint32_t unit = is_16bit_ ? 2 : 1;
    std::vector<uint8_t> out;
    // The file counts in bytes where the builder counts in frames: 100 frames of 16 bits give 200.
    put_u32(out, length_bytes_.value_or(frames_ * unit));
    put_u32(out, loop_start_bytes_.value_or(loop_start_ * unit));
    put_u32(out, loop_length_bytes_.value_or(loop_length_ * unit));
    put_u8(out, volume_);
    put_u8(out, static_cast<uint8_t>(finetune_));
    // A 16-bit ping-pong loop gives 2 | 16 = 18.
    put_u8(out, type_byte_.value_or(static_cast<uint8_t>((loop_type_ & 3) | (is_16bit_ ? 16 : 0))));
    put_u8(out, panning_);
    put_u8(out, static_cast<uint8_t>(relative_note_));
    put_u8(out, packing_byte_.value_or(packed4_ ? 0xAD : 0));
    put_text(out, name_, 22);
    return out;
}

std::vector<uint8_t> XmSample::body() const {
    return data_;
}

// ---- XmInstrument -------------------------------------------------------------------------------

XmInstrument& XmInstrument::sample(XmSample value) {
    samples_.push_back(std::move(value));
    return *this;
}
XmInstrument& XmInstrument::name(std::string_view value) {
    name_ = std::string(value);
    return *this;
}
XmInstrument& XmInstrument::type(uint8_t value) {
    type_ = value;
    return *this;
}
XmInstrument& XmInstrument::keymap_all(uint8_t slot) {
    keymap_.fill(slot);
    return *this;
}
XmInstrument& XmInstrument::keymap(uint32_t note, uint8_t slot) {
    // Notes count from 0; one past the end of the map throws std::out_of_range instead of writing
    // outside it.
    keymap_.at(note) = slot;
    return *this;
}
XmInstrument& XmInstrument::keymap(const std::array<uint8_t, 96>& map) {
    keymap_ = map;
    return *this;
}
XmInstrument& XmInstrument::volume_envelope(std::vector<XmEnvPoint> points, uint8_t flags,
                                            uint8_t sustain, uint8_t loop_start, uint8_t loop_end) {
    volume_.points = std::move(points);
    volume_.flags = flags;
    volume_.sustain = sustain;
    volume_.loop_start = loop_start;
    volume_.loop_end = loop_end;
    return *this;
}
XmInstrument& XmInstrument::panning_envelope(std::vector<XmEnvPoint> points, uint8_t flags,
                                             uint8_t sustain, uint8_t loop_start,
                                             uint8_t loop_end) {
    panning_.points = std::move(points);
    panning_.flags = flags;
    panning_.sustain = sustain;
    panning_.loop_start = loop_start;
    panning_.loop_end = loop_end;
    return *this;
}
XmInstrument& XmInstrument::volume_point_count(uint8_t value) {
    volume_.count = value;
    return *this;
}
XmInstrument& XmInstrument::panning_point_count(uint8_t value) {
    panning_.count = value;
    return *this;
}
XmInstrument& XmInstrument::vibrato(uint8_t type, uint8_t sweep, uint8_t depth, uint8_t rate) {
    vibrato_type_ = type;
    vibrato_sweep_ = sweep;
    vibrato_depth_ = depth;
    vibrato_rate_ = rate;
    return *this;
}
XmInstrument& XmInstrument::fadeout(uint16_t value) {
    fadeout_ = value;
    return *this;
}
// Both the value written and the size the header is cut or padded to, so the two agree.
XmInstrument& XmInstrument::header_size(uint32_t value) {
    header_size_ = value;
    return *this;
}
XmInstrument& XmInstrument::sample_count(uint16_t value) {
    sample_count_ = value;
    return *this;
}
// Also the size each sample header is fitted to: below 40 it cuts the name first.
XmInstrument& XmInstrument::sample_header_size(uint32_t value) {
    sample_header_size_ = value;
    return *this;
}
// Matters only for an instrument without samples, whose keymap, envelopes and later fields are
// otherwise blanked.
XmInstrument& XmInstrument::extended_header(bool on) {
    extended_ = on;
    return *this;
}

// Writes the header, then the headers of all samples, then all their data, in the order the
// samples were added.
std::vector<uint8_t> XmInstrument::bytes() const {
    std::vector<uint8_t> out;
    put_u32(out, header_size_);
    put_text(out, name_, 22);
    put_u8(out, type_);
    put_u16(out, sample_count_.value_or(static_cast<uint16_t>(samples_.size())));
    put_u32(out, sample_header_size_);
    out.insert(out.end(), keymap_.begin(), keymap_.end());
    for (const Envelope* env : {&volume_, &panning_}) {
        // Each envelope takes 12 points, 48 bytes, whatever it holds, which keeps the fields after
        // it at fixed offsets. Points past the twelfth are not written, though the derived count
        // includes them.
        for (size_t i = 0; i < 12; ++i) {
            const XmEnvPoint p = i < env->points.size() ? env->points[i] : XmEnvPoint{0, 0};
            put_u16(out, p.time);
            put_u16(out, p.value);
        }
    }
    for (const Envelope* env : {&volume_, &panning_})
        put_u8(out, env->count.value_or(static_cast<uint8_t>(env->points.size())));
    put_u8(out, volume_.sustain);
    put_u8(out, volume_.loop_start);
    put_u8(out, volume_.loop_end);
    put_u8(out, panning_.sustain);
    put_u8(out, panning_.loop_start);
    put_u8(out, panning_.loop_end);
    put_u8(out, volume_.flags);
    put_u8(out, panning_.flags);
    put_u8(out, vibrato_type_);
    put_u8(out, vibrato_sweep_);
    put_u8(out, vibrato_depth_);
    put_u8(out, vibrato_rate_);
    put_u16(out, fadeout_);
    // Without samples only the first 33 bytes carry meaning; the rest is padding.
    if (samples_.empty() && !extended_) fit(out, 33);
    // The fields above come to 241 bytes; a larger size adds zeros and a smaller one cuts from the
    // end. After the cut to 33, this fills the rest with zeros.
    fit(out, header_size_);
    for (const XmSample& s : samples_) {
        std::vector<uint8_t> h = s.header();
        fit(h, sample_header_size_);
        out.insert(out.end(), h.begin(), h.end());
    }
    // A second pass, because a reader expects every sample header of the instrument before the
    // first sample's data.
    for (const XmSample& s : samples_) {
        const std::vector<uint8_t> b = s.body();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// ---- XmBuilder ----------------------------------------------------------------------------------

XmBuilder& XmBuilder::id_text(std::string_view value) {
    id_text_ = std::string(value);
    return *this;
}
XmBuilder& XmBuilder::name(std::string_view value) {
    name_ = std::string(value);
    return *this;
}
XmBuilder& XmBuilder::tracker(std::string_view value) {
    tracker_ = std::string(value);
    return *this;
}
XmBuilder& XmBuilder::version(uint16_t value) {
    version_ = value;
    return *this;
}
XmBuilder& XmBuilder::header_size(uint32_t value) {
    header_size_ = value;
    return *this;
}
XmBuilder& XmBuilder::song_length(uint16_t value) {
    song_length_ = value;
    return *this;
}
XmBuilder& XmBuilder::restart(uint16_t value) {
    restart_ = value;
    return *this;
}
XmBuilder& XmBuilder::channels(uint16_t value) {
    channels_ = value;
    return *this;
}
XmBuilder& XmBuilder::pattern_count(uint16_t value) {
    pattern_count_ = value;
    return *this;
}
XmBuilder& XmBuilder::instrument_count(uint16_t value) {
    instrument_count_ = value;
    return *this;
}
XmBuilder& XmBuilder::flags(uint16_t value) {
    flags_ = value;
    return *this;
}
XmBuilder& XmBuilder::speed(uint16_t value) {
    speed_ = value;
    return *this;
}
XmBuilder& XmBuilder::bpm(uint16_t value) {
    bpm_ = value;
    return *this;
}
XmBuilder& XmBuilder::order(std::vector<uint8_t> orders) {
    orders_ = std::move(orders);
    return *this;
}

// Returns the stored pattern itself, so calls chained on it change what build will write.
XmPattern& XmBuilder::pattern(uint16_t rows) {
    return patterns_.emplace_back(rows);
}
XmInstrument& XmBuilder::instrument() {
    return instruments_.emplace_back();
}

// Only queued: the offset counts from the start of the finished file, and edits run in the order
// they were requested, so a patch after a truncate sees the shortened file.
XmBuilder& XmBuilder::patch(size_t offset, std::vector<uint8_t> bytes) {
    edits_.push_back({Edit::patch, offset, std::move(bytes)});
    return *this;
}
XmBuilder& XmBuilder::patch_u16(size_t offset, uint16_t value) {
    std::vector<uint8_t> b;
    put_u16(b, value);
    return patch(offset, std::move(b));
}
XmBuilder& XmBuilder::patch_u32(size_t offset, uint32_t value) {
    std::vector<uint8_t> b;
    put_u32(b, value);
    return patch(offset, std::move(b));
}
XmBuilder& XmBuilder::truncate(size_t size) {
    edits_.push_back({Edit::truncate, size, {}});
    return *this;
}
XmBuilder& XmBuilder::append(std::vector<uint8_t> bytes) {
    edits_.push_back({Edit::append, 0, std::move(bytes)});
    return *this;
}

// Leaves the builder unchanged, so it can be called again after further changes.
std::vector<uint8_t> XmBuilder::build() const {
    std::vector<uint8_t> out;
    put_text(out, id_text_, 17);
    put_text(out, name_, 20);
    put_u8(out, 0x1A);
    put_text(out, tracker_, 20);
    put_u16(out, version_);
    put_u32(out, header_size_);
    put_u16(out, song_length_.value_or(static_cast<uint16_t>(orders_.size())));
    put_u16(out, restart_);
    put_u16(out, channels_);
    put_u16(out, pattern_count_.value_or(static_cast<uint16_t>(patterns_.size())));
    put_u16(out, instrument_count_.value_or(static_cast<uint16_t>(instruments_.size())));
    put_u16(out, flags_);
    put_u16(out, speed_);
    put_u16(out, bpm_);
    for (size_t i = 0; i < 256; ++i) out.push_back(i < orders_.size() ? orders_[i] : 0);
    // The header size counts from its own field, at offset 60: a size of 276 ends the header at
    // 336, just after the 256 orders. At least 64 bytes stay, so the size field survives even a
    // size of 0. Adding in size_t keeps a huge 32-bit size from wrapping where size_t is wider.
    fit(out, std::max<size_t>(64, size_t{60} + header_size_));

    const uint32_t channels = channel_low_byte();
    for (const XmPattern& p : patterns_) {
        const std::vector<uint8_t> data = p.empty_ ? std::vector<uint8_t>{} : p.packed(channels);
        put_u32(out, p.header_length_);
        put_u8(out, p.packing_type_);
        put_u16(out, p.row_count_.value_or(p.rows_));
        put_u16(out, p.packed_size_.value_or(static_cast<uint16_t>(data.size())));
        out.insert(out.end(), data.begin(), data.end());
    }
    for (const XmInstrument& i : instruments_) {
        const std::vector<uint8_t> b = i.bytes();
        out.insert(out.end(), b.begin(), b.end());
    }

    for (const Edit& e : edits_) {
        switch (e.kind) {
        case Edit::patch:
            // A patch beyond the end grows the file, with zeros in the gap: two bytes at offset
            // 110 of a 100-byte file make it 112 bytes long.
            if (out.size() < e.offset + e.bytes.size()) out.resize(e.offset + e.bytes.size(), 0);
            std::copy(e.bytes.begin(), e.bytes.end(),
                      out.begin() + static_cast<ptrdiff_t>(e.offset));
            break;
        case Edit::truncate:
            // Only ever shortens; a size beyond the end leaves the file as it is.
            if (out.size() > e.offset) out.resize(e.offset);
            break;
        case Edit::append: out.insert(out.end(), e.bytes.begin(), e.bytes.end()); break;
        }
    }
    return out;
}

bool XmBuilder::save(const std::string& path) const {
    const std::vector<uint8_t> bytes = build();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the condition so that the file is closed after a short write too. Its
    // result counts because buffered bytes may reach the disk only then, and fail there.
    return std::fclose(f) == 0 && ok;
}

} // namespace vex
