// The XM loader: one front-to-back pass over the open source into the song records. The file is
// validated here once; the play routines rely on these limits and check nothing.
#include "player/song/loader.h"

#include "player/base/build_options.h"

#include "player/song/heap.h"
#include "player/song/module.h"
#include "player/song/source.h"
#include "player/song/vorbis.h"

#include <vexomarin/player.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace vex {

const Sample SILENT_SAMPLE{};

// Instrument header bytes and 16-bit sample data are copied straight into native records.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int64_t MODULE_HEADER_BYTES = 336;
constexpr int64_t HEADER_SIZE_BASE = 60; // the header size counts from this offset
constexpr int64_t PATTERN_HEADER_BYTES = 9;
constexpr int64_t INSTRUMENT_HEAD_BYTES = 33;
constexpr int64_t INSTRUMENT_FULL_BYTES = INSTRUMENT_HEAD_BYTES + INSTRUMENT_FILE_BYTES; // 241
constexpr uint32_t SAMPLE_HEADER_MAX = 40;
constexpr uint32_t SAMPLE_RECORD_BYTES = 20;
constexpr uint8_t PRINTABLE_FIRST = 32, PRINTABLE_LAST = 127;
constexpr uint16_t ENVELOPE_MAX_VALUE = 64;

constexpr char XM_ID[] = "Extended Module: ";
// The layout read. The version is not looked at (a file of another that passes the checks
// loads), but a failure names it: 1.02 and 1.03 order their parts otherwise.
constexpr uint16_t XM_VERSION = 0x0104;
constexpr int64_t HEADER_COUNTS_END = 80; // song length, channels, patterns, instruments, ...

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t u32(const uint8_t* p) {
    return uint32_t{u16(p)} | uint32_t{u16(p + 2)} << 16;
}

// Printable bytes of a name field, zero-terminated in out (count + 1 bytes); others are dropped,
// not replaced.
void copy_printable(char* out, const uint8_t* field, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < count; ++i)
        if (field[i] >= PRINTABLE_FIRST && field[i] <= PRINTABLE_LAST)
            out[n++] = static_cast<char>(field[i]);
    out[n] = 0;
}

size_t aligned(size_t bytes) {
    return (bytes + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

void delta_decode(int16_t* frames, uint32_t length) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(frames[i]));
        frames[i] = static_cast<int16_t>(sum);
    }
}

int16_t frame_of_byte(uint8_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(b << 8));
}

void normalise_envelopes(Instrument& ins) {
    if (ins.volume_point_count < 2) ins.volume_envelope_flags = 0;
    if (ins.panning_point_count < 2) ins.panning_envelope_flags = 0;
    for (uint32_t k = 0; k < ENVELOPE_POINTS; ++k) {
        ins.volume_envelope[k].value = std::min(ins.volume_envelope[k].value, ENVELOPE_MAX_VALUE);
        ins.panning_envelope[k].value = std::min(ins.panning_envelope[k].value, ENVELOPE_MAX_VALUE);
    }
}

// What a sample header claims in the file's units (bytes), before it is fitted to the frames.
struct SampleClaim {
    uint32_t bytes, loop_start, loop_length;
    uint8_t type;
};

// The sample's length and loop from the claim, for a sample of `length` frames: the loop
// limited to the sample, and a sample without a loop looping nowhere.
void fit_loop(Sample& sample, const SampleClaim& claim, uint32_t length) {
    const uint32_t unit = (claim.type & 0x10) ? 2 : 1;
    uint32_t loop_start = claim.loop_start / unit, loop_length = claim.loop_length / unit;
    if (loop_start > length) loop_start = length;
    if (loop_length > length - loop_start) loop_length = length - loop_start;
    uint8_t loop_type = claim.type & 3;
    if (loop_type == LOOP_NONE || loop_length == 0) {
        loop_start = 0;
        loop_length = length;
        loop_type = LOOP_NONE;
    }
    sample.length = length;
    sample.loop_start = loop_start;
    sample.loop_length = loop_length;
    sample.loop_type = loop_type;
}

// The frames after the last that interpolation reads: the loop's continuation.
void set_guard_frame(Sample& sample) {
    if (sample.length == 0) return;
    const uint32_t loop_end = sample.loop_start + sample.loop_length;
    if (sample.loop_type == LOOP_FORWARD) sample.data[loop_end] = sample.data[sample.loop_start];
    if (sample.loop_type == LOOP_PINGPONG) sample.data[loop_end] = sample.data[loop_end - 1];
}

// One load in progress: where its bytes and blocks come from, the song it fills in and where
// its failure is told.
struct XmLoad {
    InputSource& source;
    SongHeap* heap;
    VexSong& song;
    Module& m;
    LoadFailure& failure;
    bool has_xm_id = false;  // the file starts as an XM module does: failures name the cause
    bool counts_cut = false; // the file ends before the module header's counts
    bool header_cut = false; // or later, but still inside the module header
    uint32_t version = XM_VERSION;
    // The first part in which a read ran out of bytes: a failure after it is the cut's doing.
    // The module header's own read is short in any file under 336 bytes, so it counts from after.
    uint32_t short_reads_before = 0;
    const char* cut_in = nullptr;
    uint32_t cut_a = 0, cut_b = 0;
    // A failed check jumps back to xm_load from wherever the load is. No frame in between holds
    // anything to release (the song's memory is the heap's), so the load needs no exceptions.
    std::jmp_buf escape{};

    [[noreturn]] void fail(int code, const char* format, uint32_t a = 0, uint32_t b = 0) {
        failure.code = code;
        if constexpr (FAILURE_TEXTS) std::snprintf(failure.text, sizeof failure.text, format, a, b);
        std::longjmp(escape, 1);
    }

    // A check failed. Only the words depend on why: a file that does not even start like a
    // module is told as such, one that ran out of bytes before by where it ends, one of another
    // version with its version named.
    [[noreturn]] void fail_structure(int code, const char* format, uint32_t a = 0, uint32_t b = 0) {
        if (!has_xm_id) fail(VEX_ERROR_NOT_XM, VEX_FAILURE_TEXT("not an XM module"));
        if (counts_cut)
            fail(VEX_ERROR_ENDS_EARLY,
                 VEX_FAILURE_TEXT("the file ends early in the module header"));
        if (cut_in) fail(VEX_ERROR_ENDS_EARLY, cut_in, cut_a, cut_b);
        if (version != XM_VERSION) {
            failure.code = VEX_ERROR_VERSION;
            if constexpr (FAILURE_TEXTS) {
                char why[80];
                std::snprintf(why, sizeof why, format, a, b);
                std::snprintf(failure.text, sizeof failure.text,
                              "XM version %x.%02x (1.04's layout is read): %s",
                              (version >> 8) & 0xFF, version & 0xFF, why);
            }
            std::longjmp(escape, 1);
        }
        fail(code, format, a, b);
    }

    // The part just read, for the words of a failure: the first one in which the bytes ran out.
    void passed(const char* cut_words, uint32_t a = 0, uint32_t b = 0) {
        if (cut_in || source.short_reads == short_reads_before) return;
        cut_in = cut_words;
        cut_a = a;
        cut_b = b;
    }

    // A zero-filled block from the song's heap; a failure ends the load at once.
    void* alloc(size_t bytes) {
        void* block = heap_alloc(heap, bytes);
        if (block) return block;
        if (bytes > SONG_HEAP_LIMIT - heap_bytes_used(heap))
            fail_structure(VEX_ERROR_TOO_LARGE, VEX_FAILURE_TEXT("larger than 256 MiB"));
        fail(VEX_ERROR_OUT_OF_MEMORY, VEX_FAILURE_TEXT("out of memory"));
    }

    // Sizes computed in 64 bits fail here instead of wrapping in a 32-bit size_t.
    void* alloc_wide(uint64_t bytes) {
        if (bytes > SONG_HEAP_LIMIT)
            fail_structure(VEX_ERROR_TOO_LARGE, VEX_FAILURE_TEXT("larger than 256 MiB"));
        return alloc(static_cast<size_t>(bytes));
    }

    template <class T> T* alloc_array(size_t count) {
        return static_cast<T*>(alloc(sizeof(T) * count));
    }

    // Every record is read into a destination zeroed just before, so bytes missing at the end
    // of the data read as 0.
    void read_zeroed(void* destination, int64_t count) {
        std::memset(destination, 0, static_cast<size_t>(count));
        src_read(source, destination, count);
    }

    uint8_t read_byte() {
        uint8_t b = 0;
        src_read(source, &b, 1);
        return b;
    }

    void read_module_header();
    void allocate_records(uint32_t instruments);
    void read_pattern(uint32_t index, uint32_t channels, uint32_t instruments);
    void add_blank_pattern(Pattern& pattern, uint32_t channels);
    Sample* new_sample(uint32_t frames);
    Sample* read_sample_header(uint32_t header_bytes, char* name, SampleClaim& claim);
    void read_sample_data(Sample& sample);
    bool read_vorbis_data(Sample*& sample, const SampleClaim& claim, uint32_t slot,
                          uint32_t instrument);
    void read_instrument(uint32_t index);
    void load();
};

void XmLoad::read_module_header() {
    uint8_t h[MODULE_HEADER_BYTES];
    read_zeroed(h, sizeof h);
    m.song_length = u16(h + 64);
    m.restart_position = u16(h + 66);
    m.file_channel_count = u16(h + 68);
    m.pattern_count = u16(h + 70);
    m.instrument_count = u16(h + 72);
    m.flags = u16(h + 74);
    m.default_speed = u16(h + 76);
    m.default_bpm = u16(h + 78);
    std::memcpy(m.order_table, h + 80, sizeof m.order_table);

    has_xm_id = std::memcmp(h, XM_ID, sizeof XM_ID - 1) == 0;
    version = u16(h + 58);
    song.version = version;
    const int64_t header_end = HEADER_SIZE_BASE + int64_t{u32(h + 60)};
    counts_cut = !src_holds(source, HEADER_COUNTS_END);
    header_cut = !src_holds(source, std::min(header_end, MODULE_HEADER_BYTES));
    short_reads_before = source.short_reads;
    copy_printable(song.title, h + 17, 20);
    if constexpr (NAMES) copy_printable(song.tracker, h + 38, 20);
    src_seek(source, header_end, false);
}

// Pattern table, instruments and their names in one block, in that order.
void XmLoad::allocate_records(uint32_t instruments) {
    const size_t patterns_bytes = aligned(sizeof(Pattern) * m.pattern_count);
    const size_t instruments_bytes = aligned(sizeof(Instrument) * instruments);
    const size_t names_bytes = sizeof(InstrumentNames) * instruments;
    auto* block = static_cast<uint8_t*>(alloc(patterns_bytes + instruments_bytes + names_bytes));
    m.patterns = reinterpret_cast<Pattern*>(block);
    m.instruments = reinterpret_cast<Instrument*>(block + patterns_bytes);
    song.names =
        instruments ? reinterpret_cast<InstrumentNames*>(block + patterns_bytes + instruments_bytes)
                    : nullptr;
}

void XmLoad::read_pattern(uint32_t index, uint32_t channels, uint32_t instruments) {
    Pattern& pattern = m.patterns[index];
    uint8_t h[PATTERN_HEADER_BYTES];
    read_zeroed(h, sizeof h);
    pattern.row_count = u16(h + 5);
    pattern.packed_size = u16(h + 7);
    passed(VEX_FAILURE_TEXT("the file ends early in pattern %u"), index);
    if (pattern.packed_size == 0) return;
    if (pattern.row_count == 0 || pattern.row_count > MAX_ROWS)
        fail_structure(VEX_ERROR_PATTERN_ROWS,
                       VEX_FAILURE_TEXT("pattern %u has %u rows (1 to 256 allowed)"), index,
                       pattern.row_count);

    const size_t count = size_t{pattern.row_count} * channels;
    pattern.cells = alloc_array<Cell>(count);
    for (size_t i = 0; i < count; ++i) {
        Cell& cell = pattern.cells[i]; // zero from the heap
        const uint8_t b = read_byte();
        if (b & 0x80) {
            if (b & 1) cell.note = read_byte();
            if (b & 2) cell.instrument = read_byte();
            if (b & 4) cell.volume_column = read_byte();
            if (b & 8) cell.effect = read_byte();
            if (b & 16) cell.param = read_byte();
        } else {
            uint8_t rest[4];
            read_zeroed(rest, sizeof rest);
            cell.note = b;
            cell.instrument = rest[0];
            cell.volume_column = rest[1];
            cell.effect = rest[2];
            cell.param = rest[3];
        }
        if (cell.instrument > instruments) cell.instrument = 0;
    }
    passed(VEX_FAILURE_TEXT("the file ends early in pattern %u"), index);
}

// A 64-row pattern of zero cells, for an order that names a pattern the file lacks.
void XmLoad::add_blank_pattern(Pattern& pattern, uint32_t channels) {
    pattern.cells = alloc_array<Cell>(size_t{BLANK_PATTERN_ROWS} * channels);
    pattern.row_count = BLANK_PATTERN_ROWS;
}

Sample* XmLoad::new_sample(uint32_t frames) {
    return static_cast<Sample*>(
        alloc_wide(2 * (uint64_t{frames} + SAMPLE_SPARE_FRAMES + SAMPLE_LOAD_SLACK_FRAMES) +
                   SAMPLE_RECORD_BYTES));
}

// Reads one sample header of `header_bytes` and returns its normalised block; its name goes to
// name and what it claims to claim.
Sample* XmLoad::read_sample_header(uint32_t header_bytes, char* name, SampleClaim& claim) {
    uint8_t h[SAMPLE_HEADER_MAX];
    std::memset(h, 0, sizeof h);
    src_read(source, h, header_bytes);
    if constexpr (NAMES) copy_printable(name, h + 18, NAME_BYTES - 1);
    claim = {u32(h), u32(h + 4), u32(h + 8), h[14]};
    const uint8_t is_16bit = (claim.type & 0x10) ? 1 : 0;
    const uint32_t length = is_16bit ? claim.bytes / 2 : claim.bytes;
    Sample* sample = new_sample(length);
    fit_loop(*sample, claim, length);
    sample->volume = h[12];
    sample->finetune = static_cast<int8_t>(h[13]);
    sample->is_16bit = is_16bit;
    sample->panning = h[15];
    sample->relative_note = static_cast<int8_t>(h[16]);
    sample->packing = h[17];
    sample->spare = h[19];
    return sample;
}

// An OXM sample: its data is the uncompressed size in 4 bytes, then an Ogg Vorbis stream, all
// within the header's byte count. False (nothing read) for data that is no such stream. The
// stream is decoded into a new block; a stereo one is laid out as a stereo XM sample is, the
// left channel's frames, then the right's.
bool XmLoad::read_vorbis_data(Sample*& sample, const SampleClaim& claim, uint32_t slot,
                              uint32_t instrument) {
    constexpr uint32_t PREFIX = 4;
    if (claim.bytes < PREFIX + 4 || sample->packing == PACKED_DELTA_MARK) return false;
    uint8_t head[PREFIX + 4] = {};
    src_peek(source, head, sizeof head);
    if (std::memcmp(head + PREFIX, "OggS", 4) != 0) return false;
    if constexpr (!OXM_SAMPLES) {
        fail(VEX_ERROR_VORBIS,
             VEX_FAILURE_TEXT("sample %u of instrument %u is Ogg Vorbis, not read by this build"),
             slot + 1, instrument + 1);
    } else {
        auto* bytes = static_cast<uint8_t*>(alloc(claim.bytes)); // zero: a short file reads short
        src_read(source, bytes, claim.bytes);
        // The prefix counts the uncompressed sample in the file's units, every channel's frames:
        // the new block holds that much; a stream that gives fewer frames broke off, one that
        // gives more is cut there.
        const uint32_t unit = (claim.type & 0x10) ? 2 : 1;
        const uint32_t length = (uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                 uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24) /
                                unit;
        if (length >= MAX_SAMPLE_FRAMES)
            fail_structure(
                VEX_ERROR_SAMPLE_LENGTH,
                VEX_FAILURE_TEXT("sample %u of instrument %u has 4194304 frames or more"), slot + 1,
                instrument + 1);
        Sample* decoded = new_sample(length);
        std::memcpy(decoded, sample, SAMPLE_RECORD_BYTES);
        VorbisResult r;
        const bool ok =
            vorbis_decode(bytes + PREFIX, claim.bytes - PREFIX, decoded->data, length, r);
        const uint32_t expected = r.channels ? length / r.channels : 0;
        if (!ok || r.frames < expected || r.frames == 0) {
            failure.code = VEX_ERROR_VORBIS;
            if constexpr (FAILURE_TEXTS) {
                if (ok)
                    std::snprintf(failure.text, sizeof failure.text,
                                  "sample %u of instrument %u: the Ogg Vorbis stream ends early "
                                  "(%u of %u frames)",
                                  slot + 1, instrument + 1, r.frames, expected);
                else
                    std::snprintf(
                        failure.text, sizeof failure.text,
                        "sample %u of instrument %u: Ogg Vorbis that does not decode (%s)",
                        slot + 1, instrument + 1, r.why);
            }
            std::longjmp(escape, 1);
        }
        decoded->is_16bit = 1;
        fit_loop(*decoded, claim, r.frames * r.channels);
        set_guard_frame(*decoded);
        sample = decoded;
        return true;
    }
}

// Decodes in the sample's own block. The file's bytes are read into the frame area where the
// growing output never overtakes a byte not yet used.
void XmLoad::read_sample_data(Sample& sample) {
    int16_t* frames = sample.data;
    auto* bytes = reinterpret_cast<uint8_t*>(frames);
    const uint32_t length = sample.length;
    if (sample.packing == PACKED_DELTA_MARK) {
        int8_t table[16];
        read_zeroed(table, sizeof table);
        const uint32_t packed = (length + 1) / 2;
        // Packed byte k sits at 3 * packed + k; its frames go to bytes 4k .. 4k + 3.
        uint8_t* in = bytes + size_t{3} * packed;
        src_read(source, in, packed);
        uint8_t v = 0;
        for (uint32_t k = 0; k < packed; ++k) {
            const uint8_t b = in[k];
            v = static_cast<uint8_t>(v + table[b & 15]);
            frames[2 * k] = frame_of_byte(v);
            v = static_cast<uint8_t>(v + table[b >> 4]);
            frames[2 * k + 1] = frame_of_byte(v);
        }
    } else if (sample.is_16bit) {
        src_read(source, frames, int64_t{2} * length);
        delta_decode(frames, length);
    } else {
        src_read(source, bytes, length);
        // From the last frame to the first, so each byte is taken before its place is written.
        for (uint32_t i = length; i-- > 0;) frames[i] = frame_of_byte(bytes[i]);
        delta_decode(frames, length);
    }
    set_guard_frame(sample);
}

void XmLoad::read_instrument(uint32_t index) {
    Instrument& ins = m.instruments[index];
    InstrumentNames& names = song.names[index];
    uint8_t h[INSTRUMENT_HEAD_BYTES];
    read_zeroed(h, sizeof h);
    passed(VEX_FAILURE_TEXT("the file ends early in the header of instrument %u"), index + 1);
    if constexpr (NAMES) copy_printable(names.instrument, h + 4, NAME_BYTES - 1);
    const int64_t header_size = u32(h);
    const uint32_t sample_count = h[27];
    const uint32_t sample_header_size = u32(h + 29);
    int64_t skip = header_size - INSTRUMENT_HEAD_BYTES;
    if (sample_count != 0) {
        if (sample_count > MAX_SAMPLES_PER_INSTRUMENT)
            fail_structure(VEX_ERROR_SAMPLE_COUNT,
                           VEX_FAILURE_TEXT("more than 16 samples in instrument %u"), index + 1);
        if (sample_header_size > SAMPLE_HEADER_MAX)
            fail_structure(VEX_ERROR_SAMPLE_HEADER,
                           VEX_FAILURE_TEXT("sample headers of instrument %u longer than 40 bytes"),
                           index + 1);
        read_zeroed(ins.keymap, INSTRUMENT_FILE_BYTES);
        passed(VEX_FAILURE_TEXT("the file ends early in the header of instrument %u"), index + 1);
        skip = header_size - INSTRUMENT_FULL_BYTES;
    }
    // Negative for a header shorter than what was read: step back over the extra bytes.
    src_seek(source, skip, true);

    ins.fadeout = static_cast<uint16_t>(ins.fadeout * 2);
    normalise_envelopes(ins);
    if (sample_count == 0) return;

    SampleClaim claims[MAX_SAMPLES_PER_INSTRUMENT];
    for (uint32_t j = 0; j < sample_count; ++j)
        ins.samples[j] = read_sample_header(sample_header_size, names.samples[j], claims[j]);
    passed(VEX_FAILURE_TEXT("the file ends early in the sample headers of instrument %u"),
           index + 1);
    for (uint32_t j = 0; j < sample_count; ++j) {
        if (!read_vorbis_data(ins.samples[j], claims[j], j, index)) {
            if (ins.samples[j]->length >= MAX_SAMPLE_FRAMES)
                fail_structure(
                    VEX_ERROR_SAMPLE_LENGTH,
                    VEX_FAILURE_TEXT("sample %u of instrument %u has 4194304 frames or more"),
                    j + 1, index + 1);
            read_sample_data(*ins.samples[j]);
        }
        passed(VEX_FAILURE_TEXT("the file ends early in sample %u of instrument %u"), j + 1,
               index + 1);
    }
}

void XmLoad::load() {
    if (!src_open(source)) {
        failure.code = src_is_file(source) ? VEX_ERROR_CANNOT_OPEN : VEX_ERROR_NO_RESOURCE;
        src_open_failure(source, failure.text, sizeof failure.text);
        std::longjmp(escape, 1);
    }
    read_module_header();

    const uint32_t file_patterns = m.pattern_count;
    if (file_patterns == 0) fail_structure(VEX_ERROR_NO_PATTERNS, VEX_FAILURE_TEXT("no patterns"));
    if (m.song_length == 0 || m.song_length > MAX_ORDERS)
        fail_structure(VEX_ERROR_SONG_LENGTH, VEX_FAILURE_TEXT("song length %u (1 to 256 allowed)"),
                       m.song_length);
    const uint32_t highest = *std::max_element(m.order_table, m.order_table + m.song_length);
    m.pattern_count = static_cast<uint16_t>(std::max(file_patterns, highest + 1));

    uint32_t channels = m.file_channel_count & 0xFF;
    if (channels > MAX_CHANNELS) channels = 0;
    m.channel_count = channels;
    if (channels == 0)
        fail_structure(VEX_ERROR_CHANNELS, VEX_FAILURE_TEXT("%u channels (1 to 64 allowed)"),
                       m.file_channel_count);

    // The counts were there: what fails from here on fails for want of the header's rest.
    if (header_cut) cut_in = VEX_FAILURE_TEXT("the file ends early in the module header");

    const uint32_t instruments = m.instrument_count & 0xFF;
    allocate_records(instruments);

    for (uint32_t p = 0; p < file_patterns; ++p) read_pattern(p, channels, instruments);
    for (uint32_t p = file_patterns; p <= highest; ++p) add_blank_pattern(m.patterns[p], channels);
    for (uint32_t i = 0; i < instruments; ++i) read_instrument(i);
}

} // namespace

bool xm_load(InputSource& source, SongHeap* heap, VexSong& song, LoadFailure& failure) {
    song.module = Module{};
    song.names = nullptr;
    std::memset(song.title, 0, sizeof song.title);
    std::memset(song.tracker, 0, sizeof song.tracker);
    failure.code = VEX_OK;
    failure.text[0] = 0;
    XmLoad load{source, heap, song, song.module, failure};
    if (setjmp(load.escape) != 0) return false;
    load.load();
    return true;
}

} // namespace vex
