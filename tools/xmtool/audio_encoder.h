// The encoded formats behind AudioWriter: libsndfile in audio_encoder_sndfile.cpp, or nothing in
// a build without it (audio_encoder_none.cpp), which then writes raw PCM only.
#pragma once

#include "tools/common/output_file.h"
#include "tools/xmtool/audio_file.h"

namespace vex::xmtool {

// Null with out.error() set when the format cannot be started on the output.
SoundEncoder* encoder_open(cli::OutputFile& out, AudioFormat format, const PcmLayout& layout);
// frames: frame_count frames of the layout the encoder was opened with, in the host's order.
bool encoder_write(SoundEncoder& e, const void* frames, size_t frame_count);
// Finishes the format and frees the encoder; false when its last writes failed.
bool encoder_close(SoundEncoder* e);

} // namespace vex::xmtool
