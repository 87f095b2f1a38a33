// The sound xmtool render writes: 48000 Hz 16-bit stereo, as raw little-endian PCM (.raw, or -
// for standard output) or, through libsndfile, as .wav, .flac, .ogg (Vorbis) or .aiff. Written in
// chunks of AUDIO_CHUNK_BYTES, since the cost of a long render is mostly its system calls.
#pragma once

#include "tools/common/output_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vex::xmtool {

enum class AudioFormat { raw, wav, flac, ogg, aiff };

constexpr size_t AUDIO_CHUNK_BYTES = 256 * 1024;

// A format by its name or a file's extension, in any case ("WAV", "aif", ...).
std::optional<AudioFormat> audio_format_named(std::string_view name);
// The format a file name asks for by its extension; raw for "-".
std::optional<AudioFormat> audio_format_of_path(std::string_view path);
const char* audio_format_extension(AudioFormat format);
// Whether this build can write the format (libsndfile may be missing, e.g. in the Windows build).
bool audio_format_available(AudioFormat format);
// "wav, flac, ogg, aiff, raw" or what this build has.
std::string audio_formats_list();

struct SoundEncoder; // audio_encoder.h

class AudioWriter {
  public:
    AudioWriter() = default;
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;
    ~AudioWriter();
    // Starts the format on an open output; false with out.error() set.
    bool begin(cli::OutputFile& out, AudioFormat format);
    // Appends interleaved stereo frames; false from the first failure on (out.error()).
    bool write(const int16_t* frames, size_t frame_count);
    // Writes what is held and closes the format (the output itself is still to be committed).
    bool finish();

  private:
    bool flush();

    cli::OutputFile* out_ = nullptr;
    SoundEncoder* encoder_ = nullptr; // null for raw
    std::unique_ptr<int16_t[]> chunk_;
    size_t held_ = 0; // samples in chunk_
};

} // namespace vex::xmtool
