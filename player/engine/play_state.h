// What one player changes while it plays a song: the song position and tempo, the channels and
// their voices, the pass so far and the finetunes that set-finetune rewrote. The song itself
// (Module) is only read, so several players may play one song at once. Everything the engine
// routines touch is reached from here; one thread at a time.
#pragma once

#include "player/engine/channel.h"
#include "player/engine/pass.h"

#include <cstdint>

namespace vex {

struct Module;
struct MixerVoice;

// Called right after each channel's voice update when set (xmtool render --trace).
using SeqTraceHook = void (*)(uint32_t channel_index, void* user);

// The voice steps of the periods played lately, by period (voice.cpp): most ticks play the
// period of the tick before or one a vibrato or arpeggio came by, and the step of a linear
// period takes a pow and two divisions. Zero is an empty slot.
struct StepCache {
    static constexpr uint32_t SLOTS = 256;
    struct Slot {
        uint64_t key; // period << 2 | 2 for the fallback | 1
        uint64_t step;
    } slots[SLOTS];
};

struct PlayState {
    const Module* module;
    SongState song;
    MusicChannel* channels; // channel_count
    MixerVoice* voices;     // 2 x channel_count; channel k owns 2k and 2k + 1
    int8_t* finetunes;      // finetune_slots(module): the samples' finetunes as this play has them
    PassState pass;
    uint32_t rate;          // output frames per second
    uint32_t fallback_step; // 32.32 step of a voice too slow to move: about 40 Hz at the rate
    // The song's end: no_loop stops at the last order's last row, one_pass at the first return
    // to a row already played (pass says how).
    bool no_loop;
    bool one_pass;
    // A jump asked for between renders: JUMP_PENDING | order, taken at the next row tick.
    uint32_t jump_request;
    SeqTraceHook trace_hook;
    void* trace_user;
    StepCache steps; // a function of the period alone for the song and rate: kept across restarts
};

} // namespace vex
