// One pass measured without a sound: the sequencer alone, tick by tick, counting the frames the
// renderer would mix for each tick.
#include "player/engine/channel.h"
#include "player/engine/pass.h"
#include "player/engine/sequencer.h"
#include "player/song_load.h"
#include "player/song_release.h"
#include "player/state.h"

#include <vexomarin/offline.h>

using namespace vex;

extern "C" int music_scan(const void* source, uint32_t length, uint32_t flags, uint64_t max_frames,
                          MusicPass* pass) {
    player_reset();
    if (!song_load(source, length, flags)) {
        song_release();
        return 0;
    }
    std::atomic<uint32_t> no_jump{0};
    const SeqRequests requests{false, &no_jump, true};
    uint64_t frames = 0;
    bool ended = false;
    while (frames < max_frames && !(ended = !seq_tick_step(requests)))
        frames += g_song.samples_per_tick; // read after the step, as the renderer does
    *pass = MusicPass{frames, g_pass.rows, MUSIC_PASS_NO_END, -1, -1};
    if (ended && g_pass.end == PassEnd::order_list) pass->end = MUSIC_PASS_ENDS;
    if (ended && g_pass.end == PassEnd::goes_back)
        *pass =
            MusicPass{frames, g_pass.rows, MUSIC_PASS_GOES_BACK, g_pass.end_order, g_pass.end_row};
    player_reset();
    return 1;
}
