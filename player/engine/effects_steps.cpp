/*
 * Advances a channel's oscillators, slides and tremor by one step per call, for the row and tick
 * handlers. Vibrato, tremolo and tremor leave the base period and volume alone and write deltas;
 * tone portamento and volume slide change the base itself.
 */
#include "player/engine/channel.h"
#include "player/engine/effects_internal.h"

namespace vex {

int32_t fx_waveform(uint32_t pos, uint32_t shape) {
    switch (shape) {
    case 0: return pos < 32 ? VIBRATO_SINE[pos & 31] : -VIBRATO_SINE[pos & 31];
    // The cast comes before the subtraction so the ramp can go negative: 127 at pos 0, -127 at pos
    // 63.
    case 1: return 127 - static_cast<int32_t>(pos * 254 / 63);
    default: return pos < 32 ? 127 : -127;
    }
}

void fx_vibrato_step(MusicChannel& channel) {
    const int32_t w = fx_waveform(channel.vibrato_pos, channel.wave_control & 3);
    channel.vibrato_pos = (channel.vibrato_pos + channel.vibrato_speed) & 63;
    // Shifts floor, so depth 15 swings from 29 down to -30.
    channel.period_delta = (w * channel.vibrato_depth) >> 5 >> 1;
    channel.flags |= UPDATE_FREQUENCY;
}

void fx_tremolo_step(MusicChannel& channel) {
    const int32_t w = fx_waveform(channel.tremolo_pos, (channel.wave_control >> 4) & 3);
    channel.tremolo_pos = (channel.tremolo_pos + channel.tremolo_speed) & 63;
    channel.volume_delta = (w * channel.tremolo_depth) >> 5;
    channel.flags |= UPDATE_VOLUME;
}

void fx_tone_porta_step(MusicChannel& channel) {
    channel.flags |= UPDATE_FREQUENCY;
    // 64-bit so a period far from the target cannot wrap past it; the result lies between the
    // two, so it fits again.
    const int64_t s = channel.porta_speed * 4;
    const int64_t period = channel.period;
    const int64_t target = channel.porta_target;
    if (period > target) {
        // Lands exactly on the target: 1000 towards 990 at speed 4 would reach 984, so 990 is
        // stored.
        channel.period = static_cast<int32_t>(period - s < target ? target : period - s);
    } else {
        channel.period = static_cast<int32_t>(period + s > target ? target : period + s);
    }
}

void fx_tremor_step(MusicChannel& channel) {
    channel.flags |= UPDATE_VOLUME;
    const uint8_t c = channel.tremor_count;
    // With on 2 and off 1, counts 0 to 2 sound and 3 to 4 are silent.
    if (c > channel.tremor_on) channel.volume_delta = wrap_sub(0, channel.volume);
    const uint8_t cycle = static_cast<uint8_t>(channel.tremor_on + channel.tremor_off);
    channel.tremor_count = c > cycle ? 0 : static_cast<uint8_t>(c + 1);
}

void fx_volume_slide(MusicChannel& channel) {
    const uint8_t m = channel.volslide_memory;
    // A nonzero high nibble wins: 0x25 adds 2 and ignores the 5.
    if (m >> 4) {
        channel.volume = wrap_add(channel.volume, m >> 4);
    } else {
        channel.volume = wrap_sub(channel.volume, m & 15);
    }
    channel.flags |= UPDATE_VOLUME;
}

} // namespace vex
