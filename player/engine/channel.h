// Moving playback state: the song position and tempo (SongState) and each channel's playing
// state (MusicChannel). Both belong to the rendering thread while a song plays.
#pragma once

#include <cstdint>

namespace vex {

struct MixerVoice;

// Requests to the voice update, in MusicChannel::flags.
constexpr uint8_t UPDATE_FREQUENCY = 1;
constexpr uint8_t UPDATE_VOLUME = 2;
constexpr uint8_t UPDATE_PANNING = 4;
constexpr uint8_t UPDATE_START = 8;

struct SongState {
    uint32_t samples_left; // output frames left in the current tick; 0 = next tick due
    int32_t global_volume; // 64 = full, not clamped
    int32_t tick;          // tick within the row; 0 is the row tick
    int32_t speed;         // ticks per row
    int32_t order;
    int32_t row;
    int32_t pattern_delay; // extra ticks of the current row
    int32_t next_order;    // -1 = none
    int32_t next_row;      // -1 = none
    uint32_t samples_per_tick;
    uint8_t global_slide_memory;
};

struct MusicChannel {
    uint8_t note;       // 0..95
    uint8_t flags;      // UPDATE_* requests
    uint8_t instrument; // 0..127
    MixerVoice* voice;  // current voice of the channel's pair
    int32_t period;
    int32_t volume;
    int32_t volume_delta;
    int32_t period_delta;
    int32_t panning;
    int32_t vol_env_pos;
    int32_t vol_env_point;
    int32_t vol_env_slope; // 16.16
    int32_t pan_env_pos;
    int32_t pan_env_point;
    int32_t pan_env_slope; // 16.16
    int32_t autovib_sweep;
    int32_t autovib_pos;
    uint8_t released;
    uint8_t vol_env_done;
    uint8_t pan_env_done;
    int32_t vol_env_acc; // 16.16
    int32_t vol_env_value;
    int32_t fade_volume; // 65536 = full
    int32_t pan_env_acc; // 16.16
    int32_t pan_env_value;
    int32_t note_period;
    uint32_t offset_memory; // frames
    int32_t porta_target;
    uint8_t loop_count;
    int32_t loop_row;
    uint8_t real_note;
    uint8_t last_effect;
    uint8_t porta_memory;
    uint8_t xfine_down_memory;
    uint8_t xfine_up_memory;
    uint8_t volslide_memory;
    uint8_t panslide_memory;
    uint8_t retrig_volume;
    uint8_t retrig_interval;
    uint8_t porta_speed;
    uint8_t vibrato_pos;
    uint8_t vibrato_speed;
    uint8_t vibrato_depth;
    uint8_t tremolo_pos;
    uint8_t tremolo_speed;
    uint8_t tremolo_depth;
    uint8_t tremor_count;
    uint8_t tremor_on;
    uint8_t tremor_off;
    uint8_t wave_control; // vibrato low nibble, tremolo high nibble
    int8_t fine_volslide_memory;
    uint8_t fine_up_memory;
    uint8_t fine_down_memory;
    // What the heard clock shows of the channel: the last note started (1..96; 97 key off;
    // 0 none), its instrument (1..128) and the notes started so far.
    uint8_t last_note;
    uint8_t last_instrument;
    uint32_t note_starts;
};

} // namespace vex
