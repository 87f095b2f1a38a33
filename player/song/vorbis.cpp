// Decoding an OXM sample's Ogg Vorbis stream with stb_vorbis, from memory, at load time only.
#include "player/song/vorbis.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#if defined(__linux__) || defined(__EMSCRIPTEN__)
#include <alloca.h>
#endif

// The decoder sizes a codebook with (int) floor(pow(r + 1, dimensions)), which a crafted
// dimension count takes far past int: converting that is undefined (WebAssembly traps on it).
// Its floor gives a value that converts, the largest int for any larger, which is what the
// computation needs (it compares the power with the entry count, below 2^24). What the decoder
// includes is included above, before the name is taken.
namespace vex {
inline double saturated_floor(double x) {
    if (std::isnan(x)) return 0;
    return x > INT_MAX ? INT_MAX : x < INT_MIN ? INT_MIN : std::floor(x);
}
} // namespace vex
#define floor(x) vex::saturated_floor(x)
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_MAX_CHANNELS 2
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#endif
#include <stb/stb_vorbis.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#undef floor

namespace vex {

namespace {

constexpr size_t DECODER_BYTES = size_t{4} << 20;

// A decoded sample in 16 bits, rounded as the decoder's own conversion rounds (its float trick,
// shift 15), in arithmetic that cannot overflow: a crafted stream's huge values, on which the
// decoder's int arithmetic overflowed, clamp; every other sample is the same to the bit.
int16_t to_sample(float x) {
    constexpr int SHIFT = 15;
    constexpr float MAGIC = 1.5f * (1 << (23 - SHIFT)) + 0.5f / (1 << SHIFT);
    constexpr uint32_t ADDEND = ((150u - SHIFT) << 23) + (1u << 22);
    const float biased = x + MAGIC;
    uint32_t bits;
    std::memcpy(&bits, &biased, sizeof bits); // the browser's library has no std::bit_cast
    const auto v = static_cast<int32_t>(bits - ADDEND);
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

const char* reason(int error) {
    switch (error) {
    case VORBIS_outofmem: return "out of memory";
    case VORBIS_feature_not_supported: return "uses a Vorbis feature not read (floor 0)";
    case VORBIS_too_many_channels: return "more than two channels";
    case VORBIS_unexpected_eof: return "the stream ends early";
    case VORBIS_invalid_setup: return "invalid Vorbis setup";
    case VORBIS_invalid_stream: return "invalid Vorbis stream";
    case VORBIS_missing_capture_pattern:
    case VORBIS_invalid_stream_structure_version:
    case VORBIS_continued_packet_flag_invalid:
    case VORBIS_incorrect_stream_serial_number:
    case VORBIS_invalid_first_page:
    case VORBIS_bad_packet_type: return "broken Ogg pages";
    default: return "broken Ogg Vorbis data";
    }
}

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The comment packet as the decoder reads it: its bytes, and past its end -1 for each byte (the
// decoder's end of packet), combined into 32 bits as its reads combine them.
struct PacketBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t get8() { return at < size ? data[at++] : 0xFFFFFFFFu; }
    uint32_t get32() {
        uint32_t x = get8();
        x += get8() << 8;
        x += get8() << 16;
        return x + (get8() << 24);
    }
    void skip(uint32_t n) { at += std::min<size_t>(n, size - at); }
};

// A length the decoder reads partly past the packet's end is negative: it allocates that plus one,
// which is nothing or less, and writes through it all the same. The vendor string's length and
// each comment's must be read whole from the packet; a count so read is negative, and harmless.
bool lengths_within_packet(const uint8_t* packet, size_t size) {
    PacketBytes b{packet, size};
    b.skip(7); // 0x03 "vorbis"
    const auto vendor = static_cast<int32_t>(b.get32());
    if (vendor < 0 || vendor == INT32_MAX) return false;
    b.skip(static_cast<uint32_t>(vendor));
    const auto count = static_cast<int32_t>(b.get32());
    if (count > INT32_MAX / 8) return false; // its table's size, an int, would wrap
    for (int32_t c = 0; c < count; ++c) {
        const auto length = static_cast<int32_t>(b.get32());
        if (length < 0 || length == INT32_MAX) return false;
        b.skip(static_cast<uint32_t>(length));
    }
    return true;
}

// The decoder trusts the comment header's counts: a length that wraps its allocation to nothing
// is handed memory all the same and written past, and a failed allocation is walked when it
// cleans up. So the header is read here first, from the stream's second
// page (after the identification page), and must hold together within that page: its vendor
// string and every comment no longer than the page has left. Real streams' comments are short.
// Where the comment packet ends within the page, its lengths must also lie within the packet.
bool comments_hold(const uint8_t* data, size_t bytes) {
    size_t at = 0;
    for (int page = 0; page < 2; ++page) {
        if (bytes - at < 27 || std::memcmp(data + at, "OggS", 4) != 0) return false;
        const size_t segments = data[at + 26];
        if (bytes - at - 27 < segments) return false;
        size_t body = 0;
        for (size_t k = 0; k < segments; ++k) body += data[at + 27 + k];
        const size_t start = at + 27 + segments;
        if (bytes - start < body) return false;
        if (page == 0) {
            at = start + body;
            continue;
        }
        // The comment packet: up to and with the first segment shorter than 255 bytes, or on
        // into the next page, where every length above lies within the packet already.
        size_t packet = 0;
        bool packet_ends = false;
        for (size_t k = 0; k < segments && !packet_ends; ++k) {
            packet += data[at + 27 + k];
            packet_ends = data[at + 27 + k] < 255;
        }
        const uint8_t* p = data + start;
        const uint8_t* end = p + body;
        // 0x03 "vorbis", then the vendor string and the comments, each a length and its bytes.
        if (end - p < 7 + 4 || p[0] != 3 || std::memcmp(p + 1, "vorbis", 6) != 0) return false;
        p += 7;
        uint64_t length = le32(p);
        p += 4;
        if (length > static_cast<uint64_t>(end - p)) return false;
        p += length;
        if (end - p < 4) return false;
        const uint64_t count = le32(p);
        p += 4;
        for (uint64_t c = 0; c < count; ++c) {
            if (end - p < 4) return false;
            length = le32(p);
            p += 4;
            if (length > static_cast<uint64_t>(end - p)) return false;
            p += length;
        }
        return !packet_ends || lengths_within_packet(data + start, packet);
    }
    return false;
}

} // namespace

bool vorbis_decode(const uint8_t* data, size_t bytes, int16_t* out, uint32_t capacity,
                   VorbisResult& result) {
    result = VorbisResult{0, 0, ""};
    if (bytes > INT_MAX) {
        result.why = "larger than a stream can be";
        return false;
    }
    if (!comments_hold(data, bytes)) {
        result.why = "broken Vorbis comments";
        return false;
    }
    // The decoder takes all its memory from one buffer of ours: a setup that asks for gigabytes
    // fails at once, and a stream that makes it write past what it allocated writes into this
    // buffer, not the program's heap. Real streams need a few hundred KiB.
    const std::unique_ptr<char[]> arena(new (std::nothrow) char[DECODER_BYTES]);
    if (!arena) {
        result.why = "out of memory";
        return false;
    }
    const stb_vorbis_alloc alloc{arena.get(), static_cast<int>(DECODER_BYTES)};
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(data, static_cast<int>(bytes), &error, &alloc);
    if (!v) {
        result.why =
            error == VORBIS_outofmem ? "a setup larger than any real stream's" : reason(error);
        return false;
    }
    const int channels = stb_vorbis_get_info(v).channels;
    bool ok = channels >= 1 && channels <= 2;
    if (!ok) result.why = "not mono or stereo";
    const uint32_t per_channel = ok ? capacity / static_cast<uint32_t>(channels) : 0;
    result.channels = ok ? static_cast<uint32_t>(channels) : 0;
    constexpr int CHUNK = 1024; // frames a call
    float chunk[CHUNK * 2];
    while (ok && result.frames < per_channel) {
        const int got =
            stb_vorbis_get_samples_float_interleaved(v, channels, chunk, CHUNK * channels);
        if (got == 0) {
            // The end of the stream, or a packet that would not decode.
            const int last = stb_vorbis_get_error(v);
            if (last != VORBIS__no_error && last != VORBIS_need_more_data &&
                last != VORBIS_unexpected_eof) {
                result.why = reason(last);
                ok = false;
            }
            break;
        }
        const uint32_t take = std::min(static_cast<uint32_t>(got), per_channel - result.frames);
        for (uint32_t c = 0; c < result.channels; ++c)
            for (uint32_t f = 0; f < take; ++f)
                out[c * per_channel + result.frames + f] =
                    to_sample(chunk[f * result.channels + c]);
        result.frames += take;
    }
    stb_vorbis_close(v);
    return ok;
}

} // namespace vex
