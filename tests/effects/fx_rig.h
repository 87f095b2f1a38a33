// A single channel driven through the effect tables tick by tick, the way row and tick
// processing call them, without the sequencer, the loader or the voice update.
#pragma once

#include <cstdint>
#include <vector>

#include "player/engine/channel.h"
#include "player/engine/effects.h"
#include "player/engine/mixer.h"
#include "player/song/module.h"

namespace vex::test {

struct FxRig {
    MusicChannel ch{};
    MixerVoice voice{};
    Instrument ins{};
    Cell cell{};
    bool jump_seen = false;
    int32_t saved_period = 0, saved_volume = 0, saved_panning = 0;
    Sample smp{}; // last: its frames would follow it

    explicit FxRig(int32_t speed = 6) {
        ch.voice = &voice;
        g_song = {};
        g_song.speed = speed;
        g_song.global_volume = 64;
        g_song.next_order = -1;
        g_song.next_row = -1;
        g_module.song_length = 8;
        g_module.flags = FLAG_LINEAR_FREQUENCIES;
    }

    FxContext context() {
        return {ch, cell, ins, smp, jump_seen, saved_period, saved_volume, saved_panning};
    }

    // The row tick: what the sequencer does around the handlers, minus notes and instruments
    // (a test sets those fields itself before calling).
    void row(bool note = false) {
        g_song.tick = 0;
        saved_period = ch.period;
        saved_volume = ch.volume;
        saved_panning = ch.panning;
        ch.volume_delta = 0;
        ch.period_delta = 0;
        ch.flags = UPDATE_FREQUENCY | UPDATE_VOLUME;
        if (note) ch.flags |= UPDATE_START;
        FxContext ctx = context();
        fx_volume_column_row(ctx, cell.volume_column);
        if (cell.effect >= 1 && cell.effect <= FX_ROW_COUNT) fx_row_table[cell.effect - 1](ctx);
    }

    void tick() {
        ++g_song.tick;
        ch.volume_delta = 0;
        ch.period_delta = 0;
        ch.flags = 0;
        FxContext ctx = context();
        fx_volume_column_tick(ctx, cell.volume_column);
        if (cell.effect < FX_TICK_COUNT) fx_tick_table[cell.effect](ctx);
    }

    // One whole row of `ticks` ticks, a field read after each (the row tick first).
    template <typename F> std::vector<int32_t> run(int32_t ticks, F read, bool note = false) {
        std::vector<int32_t> seen;
        row(note);
        seen.push_back(read(ch));
        for (int32_t t = 1; t < ticks; ++t) {
            tick();
            seen.push_back(read(ch));
        }
        return seen;
    }
};

} // namespace vex::test
