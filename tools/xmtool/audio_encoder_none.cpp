// A build without libsndfile (Debian has none for the Windows cross compiler): WAV and raw PCM,
// which xmtool writes itself, only.
#include "tools/xmtool/audio_encoder.h"

namespace vex::xmtool {

struct SoundEncoder {};

bool audio_format_available(AudioFormat format) {
    return format == AudioFormat::raw || format == AudioFormat::wav;
}

bool audio_format_holds_float(AudioFormat format) {
    return audio_format_available(format);
}

SoundEncoder* encoder_open(cli::OutputFile& out, AudioFormat, const PcmLayout&) {
    out.fail("this build of xmtool writes WAV and raw PCM only (.wav, .raw or -)");
    return nullptr;
}

bool encoder_write(SoundEncoder&, const void*, size_t) {
    return false;
}

bool encoder_close(SoundEncoder* e) {
    delete e;
    return true;
}

} // namespace vex::xmtool
