// For the golden tests: the mix words behind the block music_render_block handed out last.
#pragma once

#include <cstdint>

namespace vex {

// OUT_BLOCK_FRAMES x 2 words, or null when no song is open.
const int32_t* offline_mix_words();

} // namespace vex
