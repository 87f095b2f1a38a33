// The sound xmtool render writes: 48000 Hz 16-bit stereo, as raw little-endian PCM (.raw, or -
// for standard output), as WAV, or through libsndfile as .flac, .ogg (Vorbis) or .aiff. Written in
// chunks of AUDIO_CHUNK_BYTES, since the cost of a long render is mostly its system calls; raw
// PCM and WAV go to the system straight from the chunk the frames are rendered into.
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

// A WAV file's sizes are 32-bit: no WAV file holds more.
constexpr uint64_t WAV_MAX_FILE_BYTES = UINT32_MAX;

class AudioWriter {
  public:
    // wav_limit: the most bytes a WAV output may reach (smaller in tests).
    explicit AudioWriter(uint64_t wav_limit = WAV_MAX_FILE_BYTES) : wav_limit_(wav_limit) {}
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;
    ~AudioWriter();
    // Opens the output (cli::OutputFile::open) and starts the format on it; false with
    // out.error() set.
    bool begin(cli::OutputFile& out, const std::string& path, AudioFormat format);
    // Room for frame_count interleaved stereo frames (at most a chunk's) for the caller to fill,
    // then to hand over with advance; null from the first failure on (out.error()), and for WAV
    // once the frames would take the file past its limit.
    int16_t* room(size_t frame_count);
    // The first frame_count frames of the last room() are the sound's next frames.
    void advance(size_t frame_count);
    // Writes what is held and closes the format (the output itself is still to be committed).
    bool finish();

  private:
    bool flush(bool all);

    cli::OutputFile* out_ = nullptr;
    SoundEncoder* encoder_ = nullptr; // null for raw and WAV
    bool wav_ = false;
    uint64_t wav_limit_;
    uint64_t file_bytes_ = 0; // written to the output, WAV header included
    std::unique_ptr<int16_t[]> chunk_;
    size_t held_ = 0; // samples in chunk_
};

} // namespace vex::xmtool
