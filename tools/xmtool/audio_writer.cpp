#include "tools/xmtool/audio_encoder.h"
#include "tools/xmtool/audio_file.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace vex::xmtool {
namespace {

constexpr int FRAMES_PER_SECOND = 48000;
constexpr size_t CHUNK_SAMPLES = AUDIO_CHUNK_BYTES / sizeof(int16_t);
constexpr size_t WAV_HEADER_BYTES = 44;
// Room past a chunk for one more block, so that a flush can stop at a chunk boundary of the file.
constexpr size_t SLACK_SAMPLES = 2 * 1024;

void put_le(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The canonical header of 16-bit stereo PCM, as libsndfile writes it: RIFF, a 16-byte "fmt "
// chunk, then "data". Past 4 GiB the sizes keep their low 32 bits, as libsndfile's do.
void wav_header(uint8_t* h, uint64_t data_bytes) {
    constexpr uint32_t CHANNELS = 2, BYTES_PER_FRAME = CHANNELS * 2;
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, static_cast<uint32_t>(data_bytes + WAV_HEADER_BYTES - 8), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4); // the fmt chunk's size
    put_le(h + 20, 1, 2);  // integer PCM
    put_le(h + 22, CHANNELS, 2);
    put_le(h + 24, FRAMES_PER_SECOND, 4);
    put_le(h + 28, FRAMES_PER_SECOND * BYTES_PER_FRAME, 4);
    put_le(h + 32, BYTES_PER_FRAME, 2);
    put_le(h + 34, 16, 2); // bits per sample
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, static_cast<uint32_t>(data_bytes), 4);
}

} // namespace

AudioWriter::~AudioWriter() {
    if (encoder_) encoder_close(encoder_);
}

bool AudioWriter::begin(cli::OutputFile& out, const std::string& path, AudioFormat format) {
    out_ = &out;
    held_ = 0;
    file_bytes_ = 0;
    wav_ = format == AudioFormat::wav;
    // Raw PCM and WAV are written here in whole chunks: no stream buffer to copy them through.
    const bool own = format == AudioFormat::raw || wav_;
    if (!out.open(path, own ? cli::Writes::whole_chunks : cli::Writes::any)) return false;
    if (!chunk_) chunk_ = std::make_unique<int16_t[]>(CHUNK_SAMPLES + SLACK_SAMPLES);
    if (wav_) {
        if (out.is_stdout()) {
            out.fail("only raw PCM can go to standard output");
            return false;
        }
        // The header heads the first chunk; its sizes follow at the end.
        wav_header(reinterpret_cast<uint8_t*>(chunk_.get()), 0);
        held_ = WAV_HEADER_BYTES / sizeof(int16_t);
        return true;
    }
    if (own) return true;
    encoder_ = encoder_open(out, format, FRAMES_PER_SECOND);
    return encoder_ != nullptr;
}

int16_t* AudioWriter::room(size_t frame_count) {
    const size_t capacity = CHUNK_SAMPLES + SLACK_SAMPLES;
    if (wav_ && file_bytes_ + (held_ + frame_count * 2) * sizeof(int16_t) > wav_limit_) {
        // Its sizes would wrap and the file would no longer say how long it is.
        out_->fail("the sound outgrows what a WAV file can hold (4 GiB); raw PCM has no limit");
        return nullptr;
    }
    if (held_ + frame_count * 2 > capacity && !flush(false)) return nullptr;
    if (held_ + frame_count * 2 > capacity && !flush(true)) return nullptr;
    return out_->failed() ? nullptr : chunk_.get() + held_;
}

void AudioWriter::advance(size_t frame_count) {
    int16_t* const frames = chunk_.get() + held_;
    held_ += frame_count * 2;
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < frame_count * 2; ++i) {
            const uint16_t u = static_cast<uint16_t>(frames[i]);
            frames[i] = static_cast<int16_t>(static_cast<uint16_t>(u << 8 | u >> 8));
        }
    }
}

// Writes what is held up to the last chunk boundary of the file, or all of it. The file's pages
// are set up fastest when every write starts on such a boundary: the WAV header would otherwise
// shift every later write by its 44 bytes (a WAV render then took a third longer than raw PCM).
bool AudioWriter::flush(bool all) {
    const size_t bytes = held_ * sizeof(int16_t);
    if (bytes == 0) return !out_->failed();
    if (encoder_) {
        held_ = 0;
        return encoder_write(*encoder_, chunk_.get(), bytes / 4);
    }
    size_t n = bytes;
    if (!all) {
        const uint64_t boundary = (file_bytes_ + bytes) / AUDIO_CHUNK_BYTES * AUDIO_CHUNK_BYTES;
        if (boundary > file_bytes_) n = static_cast<size_t>(boundary - file_bytes_);
    }
    const bool ok = out_->write(chunk_.get(), n);
    file_bytes_ += n;
    held_ = (bytes - n) / sizeof(int16_t); // n is even: the header and the frames are
    std::memmove(chunk_.get(), chunk_.get() + n / sizeof(int16_t), bytes - n);
    return ok;
}

bool AudioWriter::finish() {
    bool ok = flush(true);
    if (encoder_) {
        ok = encoder_close(encoder_) && ok;
        encoder_ = nullptr;
    }
    if (ok && wav_) {
        uint8_t header[WAV_HEADER_BYTES];
        wav_header(header, file_bytes_ - WAV_HEADER_BYTES);
        if (std::fseek(out_->stream(), 0, SEEK_SET) != 0) out_->fail(std::strerror(errno));
        ok = out_->write(header, sizeof header);
    }
    return ok && !out_->failed();
}

} // namespace vex::xmtool
