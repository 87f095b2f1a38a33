#include "player/engine/channel.h"
#include "player/engine/sequencer.h"

namespace vex {

void seq_set_tempo(uint32_t bpm) {
    // 120000 frames are 2.5 s at 48000 frames/s; a tempo of 0 from the file gives that whole.
    g_song.samples_per_tick = bpm == 0 ? 120000 : 120000 / bpm;
}

} // namespace vex
