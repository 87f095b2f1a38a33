// Channels installed in a play the way a loaded song has them, each with its voice pair; one
// instrument whose every key plays one sample; and a pattern that the sequencer's own row and
// tick processing reads. A test sets the cells and the fields it starts from, then steps the
// real routines (notes, key-off, envelopes, effects, voice update in the sequencer's order).
// One channel unless a test needs several in one row.
#pragma once

#include "player/engine/channel.h"
#include "player/engine/effects.h"
#include "player/engine/mixer.h"
#include "player/engine/play_state.h"
#include "player/engine/sequencer.h"
#include "player/song/module.h"
#include "tests/engine/test_sample.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace vex::test {

struct ChannelRig {
    static constexpr uint32_t MAX_RIG_CHANNELS = 4;

    MusicChannel channels[MAX_RIG_CHANNELS]{};
    MusicChannel& channel = channels[0];
    MixerVoice voices[2 * MAX_RIG_CHANNELS]{};
    Instrument instrument{};
    TestSample sample_frames = TestSample::constant(64, 0);
    Sample& sample = sample_frames.get();
    Cell cell{}; // channel 0's cell, put into the current row by row()
    std::vector<Cell> rows = std::vector<Cell>(MAX_ROWS * MAX_RIG_CHANNELS);
    Pattern pattern{};
    Module module{};
    int8_t finetunes[1 + MAX_SAMPLES_PER_INSTRUMENT]{};
    std::unique_ptr<PlayState> play_state = std::make_unique<PlayState>();
    PlayState& play = *play_state;
    SongState& song = play.song;

    explicit ChannelRig(int32_t speed = 6, uint32_t channel_count = 1) {
        module.channel_count = channel_count;
        module.instruments = &instrument;
        module.instrument_count = 1;
        module.patterns = &pattern;
        module.pattern_count = 1;
        module.song_length = 8;
        module.flags = FLAG_LINEAR_FREQUENCIES;
        play.module = &module;
        play.channels = channels;
        play.voices = voices;
        play.finetunes = finetunes;
        play.rate = 48000;
        play.fallback_step = FALLBACK_STEP_FRACTION;
        pattern.row_count = MAX_ROWS;
        pattern.cells = rows.data();
        instrument.samples[0] = &sample; // every keymap slot is 0
        for (uint32_t c = 0; c < MAX_RIG_CHANNELS; ++c) {
            channels[c].voice = &voices[2 * c];
            channels[c].vol_env_value = 64;
            channels[c].pan_env_value = 32;
            channels[c].fade_volume = 65536;
        }
        song.speed = speed;
        song.global_volume = 64;
        song.next_order = -1;
        song.next_row = -1;
    }
    ChannelRig(const ChannelRig&) = delete;
    ChannelRig& operator=(const ChannelRig&) = delete;

    // The row tick of the current row (song.row) with these cells, one per channel.
    void row(const std::vector<Cell>& row_cells) {
        song.tick = 0;
        std::copy(row_cells.begin(), row_cells.end(),
                  rows.begin() + static_cast<size_t>(song.row) * module.channel_count);
        seq_process_row(play);
    }
    void row() { row({cell}); }

    // The next tick of the row.
    void tick() {
        ++song.tick;
        seq_process_tick(play);
    }

    // One whole row of `ticks` ticks, a field read after each (the row tick first).
    template <typename F> std::vector<int32_t> run(int32_t ticks, F read) {
        std::vector<int32_t> seen;
        row();
        seen.push_back(read(channel));
        for (int32_t t = 1; t < ticks; ++t) {
            tick();
            seen.push_back(read(channel));
        }
        return seen;
    }

    // The requests of channel 0's last turn that tell something: the voice update recomputes
    // the frequency on every turn, and its auto-vibrato always asks for it.
    uint8_t requests() const { return channel.flags & static_cast<uint8_t>(~UPDATE_FREQUENCY); }
};

} // namespace vex::test
