// The sound xmtool render writes: stereo at any rate, 16-bit or 32-bit float, as raw
// little-endian PCM (.raw, or - for standard output), as WAV, or through libsndfile as .flac,
// .ogg (Vorbis) or .aiff. Written in chunks of AUDIO_CHUNK_BYTES, since the cost of a long render
// is mostly its system calls; raw PCM and WAV go to the system straight from the chunk the frames
// are rendered into.
#pragma once

#include "tools/common/output_file.h"

#include <vexomarin/music_sync.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vex::xmtool {

enum class AudioFormat { raw, wav, flac, ogg, aiff };

constexpr size_t AUDIO_CHUNK_BYTES = 256 * 1024;
constexpr size_t AUDIO_ROOM_FRAMES = 1024; // the most frames one AudioWriter::room takes

// A format by its name or a file's extension, in any case ("WAV", "aif", ...).
std::optional<AudioFormat> audio_format_named(std::string_view name);
// The format a file name asks for by its extension; raw for "-".
std::optional<AudioFormat> audio_format_of_path(std::string_view path);
const char* audio_format_extension(AudioFormat format);
// Whether this build can write the format (libsndfile may be missing, e.g. in the Windows build).
bool audio_format_available(AudioFormat format);
// Whether the format stores float samples as they are: raw PCM, WAV and AIFF do; FLAC holds
// integers only, and Ogg Vorbis, being lossy, keeps no sample type at all.
bool audio_format_holds_float(AudioFormat format);
// "wav, flac, ogg, aiff, raw" or what this build has; floats: those that hold float samples.
std::string audio_formats_list(bool floats = false);

// What the frames are: interleaved stereo at rate frames per second, of int16_t or of float
// (full scale +-1.0).
struct PcmLayout {
    uint32_t rate = MUSIC_FRAMES_PER_SECOND;
    bool floats = false;
    size_t frame_bytes() const { return floats ? 2 * sizeof(float) : 2 * sizeof(int16_t); }
};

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
    bool begin(cli::OutputFile& out, const std::string& path, AudioFormat format,
               PcmLayout layout = {});
    // Room for frame_count frames of the layout (at most AUDIO_ROOM_FRAMES), aligned for its
    // samples, for the caller to fill, then to hand over with advance; null from the first
    // failure on (out.error()), and for WAV once the frames would take the file past its limit.
    void* room(size_t frame_count);
    // The first frame_count frames of the last room() are the sound's next frames.
    void advance(size_t frame_count);
    // Writes what is held and closes the format (the output itself is still to be committed).
    bool finish();

  private:
    bool flush(bool all);

    // Where the bytes from file offset file_bytes_ on start in chunk_: so placed that every
    // sample is aligned in memory wherever the header leaves it in the file.
    size_t lead() const;

    cli::OutputFile* out_ = nullptr;
    SoundEncoder* encoder_ = nullptr; // null for raw and WAV
    bool wav_ = false;
    PcmLayout layout_;
    size_t header_bytes_ = 0; // of a WAV file
    uint64_t wav_limit_;
    uint64_t file_bytes_ = 0; // written to the output, WAV header included
    std::unique_ptr<uint8_t[]> chunk_;
    size_t held_ = 0; // bytes in chunk_ from lead() on
};

} // namespace vex::xmtool
