#include "tools/xmtool/audio_encoder.h"
#include "tools/xmtool/audio_file.h"

#include <bit>
#include <cstring>

namespace vex::xmtool {
namespace {

constexpr int FRAMES_PER_SECOND = 48000;
constexpr size_t CHUNK_SAMPLES = AUDIO_CHUNK_BYTES / sizeof(int16_t);

} // namespace

AudioWriter::~AudioWriter() {
    if (encoder_) encoder_close(encoder_);
}

bool AudioWriter::begin(cli::OutputFile& out, AudioFormat format) {
    out_ = &out;
    held_ = 0;
    if (!chunk_) chunk_ = std::make_unique<int16_t[]>(CHUNK_SAMPLES);
    if (format == AudioFormat::raw) return true;
    encoder_ = encoder_open(out, format, FRAMES_PER_SECOND);
    return encoder_ != nullptr;
}

bool AudioWriter::write(const int16_t* frames, size_t frame_count) {
    size_t samples = frame_count * 2;
    while (samples > 0) {
        const size_t n = std::min(samples, CHUNK_SAMPLES - held_);
        std::memcpy(chunk_.get() + held_, frames, n * sizeof(int16_t));
        held_ += n;
        frames += n;
        samples -= n;
        if (held_ == CHUNK_SAMPLES && !flush()) return false;
    }
    return !out_->failed();
}

bool AudioWriter::flush() {
    const size_t samples = held_;
    held_ = 0;
    if (samples == 0) return !out_->failed();
    if (encoder_) return encoder_write(*encoder_, chunk_.get(), samples / 2);
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < samples; ++i) {
            const uint16_t u = static_cast<uint16_t>(chunk_[i]);
            chunk_[i] = static_cast<int16_t>(static_cast<uint16_t>(u << 8 | u >> 8));
        }
    }
    return out_->write(chunk_.get(), samples * sizeof(int16_t));
}

bool AudioWriter::finish() {
    bool ok = flush();
    if (encoder_) {
        ok = encoder_close(encoder_) && ok;
        encoder_ = nullptr;
    }
    return ok && !out_->failed();
}

} // namespace vex::xmtool
