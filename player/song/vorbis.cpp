// Decoding an OXM sample's Ogg Vorbis stream with stb_vorbis, from memory, at load time only.
#include "player/song/vorbis.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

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

namespace vex {

namespace {

constexpr size_t DECODER_BYTES = size_t{4} << 20;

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

} // namespace

bool vorbis_decode(const uint8_t* data, size_t bytes, int16_t* out, uint32_t capacity,
                   VorbisResult& result) {
    result = VorbisResult{0, 0, ""};
    if (bytes > INT_MAX) {
        result.why = "larger than a stream can be";
        return false;
    }
    // The decoder takes all its memory from one buffer of ours: a stream whose setup asks for
    // more (a few bytes of header can ask for gigabytes, and the time to fill them) fails at once.
    // Real streams need a few hundred KiB.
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
    int16_t chunk[CHUNK * 2];
    while (ok && result.frames < per_channel) {
        const int got =
            stb_vorbis_get_samples_short_interleaved(v, channels, chunk, CHUNK * channels);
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
                out[c * per_channel + result.frames + f] = chunk[f * result.channels + c];
        result.frames += take;
    }
    stb_vorbis_close(v);
    return ok;
}

} // namespace vex
