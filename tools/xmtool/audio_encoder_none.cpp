// A build without libsndfile (Debian has none for the Windows cross compiler): raw PCM only.
#include "tools/xmtool/audio_encoder.h"

namespace vex::xmtool {

struct SoundEncoder {};

bool audio_format_available(AudioFormat format) {
    return format == AudioFormat::raw;
}

SoundEncoder* encoder_open(cli::OutputFile& out, AudioFormat, int) {
    out.fail("this build of xmtool writes raw PCM only (.raw or -)");
    return nullptr;
}

bool encoder_write(SoundEncoder&, const int16_t*, size_t) {
    return false;
}

bool encoder_close(SoundEncoder* e) {
    delete e;
    return true;
}

} // namespace vex::xmtool
