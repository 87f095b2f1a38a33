#include "tools/xmtool/audio_encoder.h"
#include "tools/xmtool/audio_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace vex::xmtool {
namespace {

constexpr size_t PCM_HEADER_BYTES = 44;   // RIFF, a 16-byte "fmt " chunk, "data"
constexpr size_t FLOAT_HEADER_BYTES = 58; // RIFF, an 18-byte "fmt " chunk, "fact", "data"
constexpr size_t MAX_FRAME_BYTES = 2 * sizeof(float);
// Room past a chunk for one more room(), so that a flush can stop at a chunk boundary of the
// file, and for the lead that aligns the samples.
constexpr size_t CHUNK_ALLOCATION =
    AUDIO_CHUNK_BYTES + AUDIO_ROOM_FRAMES * MAX_FRAME_BYTES + sizeof(float);

void put_le(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

size_t wav_header_bytes(const PcmLayout& layout) {
    return layout.floats ? FLOAT_HEADER_BYTES : PCM_HEADER_BYTES;
}

// 16-bit PCM has the canonical header, as libsndfile writes it. Float is a format other than
// PCM: its "fmt " chunk carries the size of an extension (none), and a "fact" chunk gives the
// frame count. Past 4 GiB the sizes keep their low 32 bits, as libsndfile's do.
void wav_header(uint8_t* h, uint64_t data_bytes, const PcmLayout& layout) {
    constexpr uint32_t CHANNELS = 2;
    const uint32_t frame_bytes = static_cast<uint32_t>(layout.frame_bytes());
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, static_cast<uint32_t>(data_bytes + wav_header_bytes(layout) - 8), 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, layout.floats ? 18 : 16, 4); // the fmt chunk's size
    put_le(h + 20, layout.floats ? 3 : 1, 2);   // IEEE float, or integer PCM
    put_le(h + 22, CHANNELS, 2);
    put_le(h + 24, layout.rate, 4);
    put_le(h + 28, layout.rate * frame_bytes, 4);
    put_le(h + 32, frame_bytes, 2);
    put_le(h + 34, frame_bytes / CHANNELS * 8, 2); // bits per sample
    uint8_t* data = h + 36;
    if (layout.floats) {
        put_le(h + 36, 0, 2);
        std::memcpy(h + 38, "fact", 4);
        put_le(h + 42, 4, 4);
        put_le(h + 46, static_cast<uint32_t>(data_bytes / frame_bytes), 4);
        data = h + 50;
    }
    std::memcpy(data, "data", 4);
    put_le(data + 4, static_cast<uint32_t>(data_bytes), 4);
}

} // namespace

AudioWriter::~AudioWriter() {
    if (encoder_) encoder_close(encoder_);
}

size_t AudioWriter::lead() const {
    // The file's samples start at header_bytes_; the held bytes start at file offset
    // file_bytes_, a sample boundary or (after a flush that ended on a chunk boundary) not.
    const size_t sample = layout_.floats ? sizeof(float) : sizeof(int16_t);
    return (file_bytes_ % sample + sample - header_bytes_ % sample) % sample;
}

bool AudioWriter::begin(cli::OutputFile& out, const std::string& path, AudioFormat format,
                        PcmLayout layout) {
    out_ = &out;
    layout_ = layout;
    held_ = 0;
    file_bytes_ = 0;
    wav_ = format == AudioFormat::wav;
    header_bytes_ = wav_ ? wav_header_bytes(layout) : 0;
    // Raw PCM and WAV are written here in whole chunks: no stream buffer to copy them through.
    // Every format but raw PCM goes back to its header at the end.
    const bool own = format == AudioFormat::raw || wav_;
    if (!out.open(path, own ? cli::Writes::whole_chunks : cli::Writes::any,
                  format != AudioFormat::raw))
        return false;
    if (!chunk_) chunk_ = std::make_unique<uint8_t[]>(CHUNK_ALLOCATION);
    if (wav_) {
        // The header heads the first chunk; its sizes follow at the end.
        wav_header(chunk_.get() + lead(), 0, layout_);
        held_ = header_bytes_;
        return true;
    }
    if (own) return true;
    encoder_ = encoder_open(out, format, layout_);
    return encoder_ != nullptr;
}

void* AudioWriter::room(size_t frame_count) {
    const size_t bytes = frame_count * layout_.frame_bytes();
    const size_t capacity = AUDIO_CHUNK_BYTES + AUDIO_ROOM_FRAMES * layout_.frame_bytes();
    if (wav_ && file_bytes_ + held_ + bytes > wav_limit_) {
        // Its sizes would wrap and the file would no longer say how long it is.
        out_->fail("the sound outgrows what a WAV file can hold (4 GiB); raw PCM has no limit");
        return nullptr;
    }
    if (held_ + bytes > capacity && !flush(false)) return nullptr;
    if (held_ + bytes > capacity && !flush(true)) return nullptr;
    return out_->failed() ? nullptr : chunk_.get() + lead() + held_;
}

void AudioWriter::advance(size_t frame_count) {
    uint8_t* const frames = chunk_.get() + lead() + held_;
    const size_t bytes = frame_count * layout_.frame_bytes();
    held_ += bytes;
    // Raw PCM and WAV are little-endian; an encoder takes the host's order.
    if constexpr (std::endian::native == std::endian::big) {
        const size_t sample = layout_.floats ? sizeof(float) : sizeof(int16_t);
        if (!encoder_)
            for (size_t i = 0; i < bytes; i += sample)
                std::reverse(frames + i, frames + i + sample);
    }
}

// Writes what is held up to the last chunk boundary of the file, or all of it. The file's pages
// are set up fastest when every write starts on such a boundary: the WAV header would otherwise
// shift every later write by its size (a WAV render then took a third longer than raw PCM).
bool AudioWriter::flush(bool all) {
    if (held_ == 0) return !out_->failed();
    uint8_t* const held = chunk_.get() + lead();
    if (encoder_) {
        const size_t frames = held_ / layout_.frame_bytes();
        held_ = 0;
        return encoder_write(*encoder_, held, frames);
    }
    size_t n = held_;
    if (!all) {
        const uint64_t boundary = (file_bytes_ + held_) / AUDIO_CHUNK_BYTES * AUDIO_CHUNK_BYTES;
        if (boundary > file_bytes_) n = static_cast<size_t>(boundary - file_bytes_);
    }
    const bool ok = out_->write(held, n);
    file_bytes_ += n;
    held_ -= n;
    std::memmove(chunk_.get() + lead(), held + n, held_);
    return ok;
}

bool AudioWriter::finish() {
    bool ok = flush(true);
    if (encoder_) {
        ok = encoder_close(encoder_) && ok;
        encoder_ = nullptr;
    }
    if (ok && wav_) {
        uint8_t header[FLOAT_HEADER_BYTES];
        wav_header(header, file_bytes_ - header_bytes_, layout_);
        if (std::fseek(out_->stream(), 0, SEEK_SET) != 0) out_->fail(std::strerror(errno));
        ok = out_->write(header, header_bytes_);
    }
    return ok && !out_->failed();
}

} // namespace vex::xmtool
