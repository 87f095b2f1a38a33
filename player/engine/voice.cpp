/*
 * Converts a channel's period, volume, panning and envelope values into the step, pan and left and
 * right target volumes of its mixing voice. Before voice_update runs in a tick, the sequencer has
 * set the period, reset the note state and stepped the envelopes, since their results reach the
 * voice only there. The UPDATE_ flags collected on the channel decide whether a note starts and
 * whether volume and panning are recomputed. A channel owns two adjacent voices, and a new note
 * switches between them. Steps may come from a cache kept in the play.
 */
#include "player/engine/voice.h"
#include "player/base/build_options.h"
#include "player/engine/channel.h"
#include "player/engine/mixer.h"
#include "player/engine/play_state.h"
#include "player/engine/voice_tables.h"
#include "player/engine/wrap.h"
#include "player/song/module.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace vex {

namespace {

// 1/768 and 1/12 as the single-precision constants the pitch formulas are defined with (bit
// patterns 0x3AAAAAAB and 0x3DAAAAAB).
const double LINEAR_EXPONENT_UNIT = 0x1.555556p-10f;
const double AMIGA_EXPONENT_UNIT = 0x1.555556p-4f;

// With voice_amiga_period, n = 48 and finetune 0 give period 1712, and so 8363 Hz.
constexpr uint32_t AMIGA_CLOCK = 14317456; // 8363 x 1712
constexpr uint32_t VOLUME_PRODUCT_MAX = 64 * 64 * 255;

// Expects x in 0..255, one full cycle, and returns -64..64. The sine table holds a quarter wave,
// so it is mirrored and then negated: x = 96 reads entry 32 and gives 45, x = 224 gives -45.
int32_t autovib_wave(uint8_t type, uint32_t x) {
    switch (type) {
    case 0: {
        uint32_t i = x % 128;
        if (i > 64) i = 128 - i;
        const int32_t w = AUTOVIB_SINE[i];
        return x >= 128 ? -w : w;
    }
    case 1: return x < 128 ? 64 : -64;
    // Falls from 0 to -64, jumps to 64 at x = 128 and falls back to 0. The default case is the
    // rising counterpart, with its jump just after x = 128.
    case 2: return (128 - static_cast<int32_t>((x + 128) & 255)) >> 1;
    default: return (128 - static_cast<int32_t>((128 - x) & 255)) >> 1;
    }
}

void apply_autovibrato(MusicChannel& ch, const Instrument& ins) {
    const uint32_t x = static_cast<uint32_t>(ch.autovib_pos) & 255;
    int32_t d = autovib_wave(ins.vibrato_type, x) * ins.vibrato_depth;
    // The depth grows in proportion to the sweep counter; a sweep of 0 means full depth at once,
    // and the test also avoids dividing by it. With wave 64, depth 8, sweep 16 and counter 4, d
    // goes from 512 to 128, a period offset of 2 instead of 8.
    if (ins.vibrato_sweep != 0) d = ch.autovib_sweep * d / ins.vibrato_sweep;
    // Added, not assigned, so that it stacks on the offset the effects left in this tick.
    ch.period_delta = wrap_add(ch.period_delta, d >> 6);
    const int32_t raised = wrap_add(ch.autovib_sweep, 1);
    ch.autovib_sweep = raised < ins.vibrato_sweep ? raised : ins.vibrato_sweep;
    ch.autovib_pos = static_cast<int32_t>((x + ins.vibrato_rate) & 255);
    ch.flags |= UPDATE_FREQUENCY;
}

// The fields from final_volume through ramp_step_left move with a note to the pair's other voice.
constexpr size_t HANDOVER_BEGIN = offsetof(MixerVoice, final_volume);
// The handover copies a byte range, so the order of MixerVoice's fields matters: whatever is
// declared between these two moves along.
constexpr size_t HANDOVER_END = offsetof(MixerVoice, ramp_step_left) + sizeof(int32_t);

void start_note(PlayState& play, MusicChannel& ch, const Sample& sample) {
    MixerVoice* voice = ch.voice;
    // The first note after the song's start finds no sample and stays on its voice. Later ones
    // swap within the pair by flipping the lowest index bit, 6 to 7 and 7 to 6.
    if (voice->sample != nullptr) {
        // The old note fades out on its voice while the new one starts on the other.
        MixerVoice* other = play.voices + ((voice - play.voices) ^ 1);
        std::memcpy(reinterpret_cast<char*>(other) + HANDOVER_BEGIN,
                    reinterpret_cast<const char*>(voice) + HANDOVER_BEGIN,
                    HANDOVER_END - HANDOVER_BEGIN);
        voice->final_volume = 0;
        voice->target_right = 0;
        voice->target_left = 0;
        voice = other;
        ch.voice = other;
    }
    voice->sample = &sample;
    voice->position_fraction = 0;
    voice->current_right = 0;
    voice->current_left = 0;
    voice->ramp_remaining = 0;
    voice->backward = 0;
    voice->position = voice->start_offset;
    // An offset serves one note start; without this the voice's next note would begin there too.
    voice->start_offset = 0;
}

void set_targets(MixerVoice& v) {
    // Needs final_pan in 0..255, as 255 - final_pan is unsigned. Both shares round down: volume
    // 127 at pan 128 gives 63 and 63.
    v.target_right = static_cast<int32_t>(v.final_volume * v.final_pan / 255);
    v.target_left = static_cast<int32_t>(v.final_volume * (255 - v.final_pan) / 255);
}

// (volume + delta) x 255 x global volume, exact, then limited to 0..64 x 64 x 255.
uint32_t volume_product(int32_t volume, int32_t delta, int32_t global_volume) {
    const int64_t a = int64_t{volume} + delta;
    const int64_t g = global_volume;
    if (a == 0 || g == 0 || (a < 0) != (g < 0)) return 0;                // zero or negative
    const uint64_t scaled = static_cast<uint64_t>(a < 0 ? -a : a) * 255; // below 2^41
    const uint64_t global = static_cast<uint64_t>(g < 0 ? -g : g);
    // Compared by division because scaled x global could exceed 64 bits. At volume 64 scaled is
    // 16320 and the quotient 64, so a global volume of 64 passes and 65 is limited.
    if (global > VOLUME_PRODUCT_MAX / scaled) return VOLUME_PRODUCT_MAX;
    const uint64_t product = scaled * global;
    return product > VOLUME_PRODUCT_MAX ? VOLUME_PRODUCT_MAX : static_cast<uint32_t>(product);
}

void update_volume(const MusicChannel& ch, MixerVoice& v, int32_t global_volume) {
    const uint32_t a = volume_product(ch.volume, ch.volume_delta, global_volume);
    const uint32_t enveloped = a * static_cast<uint32_t>(ch.vol_env_value); // mod 2^32
    const uint64_t faded = uint64_t{enveloped} * static_cast<uint32_t>(ch.fade_volume);
    // Full scale is 64 for the envelope and 65536 for the fade. With volume and global volume both
    // 64, the shift leaves 127, the largest value at those settings.
    v.final_volume = static_cast<uint32_t>(faded >> 35);
    set_targets(v);
}

void update_panning(const MusicChannel& ch, MixerVoice& v) {
    const int64_t p = ch.panning;
    const int64_t distance = p >= 128 ? p - 128 : 128 - p;
    // The envelope's reach shrinks towards the sides: m is 4 at the centre and 0 at either edge.
    // Panning 192 gives m = 2, so an envelope value of 48, 16 above its neutral 32, moves it to
    // 224.
    const int64_t m = (128 - distance) >> 5; // floored: negative outside 0..255
    int64_t pan = p + (int64_t{ch.pan_env_value} - 32) * m;
    pan = pan < 0 ? 0 : pan > 255 ? 255 : pan;
    v.final_pan = static_cast<uint32_t>(pan);
    set_targets(v);
}

uint32_t frequency(const MusicChannel& ch, bool linear) {
    const int32_t q = wrap_add(ch.period, ch.period_delta);
    if (q <= 0) return FALLBACK_FREQUENCY;
    if (!linear) return AMIGA_CLOCK / static_cast<uint32_t>(q);
    // 768 units make an octave and 64 a semitone. Period 4608 gives e = 0 and 8363 Hz; period 3840
    // gives e = 768 and 16726 Hz.
    const int32_t e = wrap_add(wrap_sub(4608, ch.period), ch.period_delta);
    const double f = std::nearbyint(8363.0 * std::pow(2.0, e * LINEAR_EXPONENT_UNIT));
    // Only hostile periods get here out of range; keep the conversion defined.
    if (!(f >= 0.0)) return 0;
    if (f >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(f);
}

void update_step(PlayState& play, const MusicChannel& ch, MixerVoice& v) {
    const bool linear = (play.module->flags & FLAG_LINEAR_FREQUENCIES) != 0;
    if constexpr (!FAST_PATHS) {
        const uint64_t step = voice_step_for(frequency(ch, linear), play.rate);
        v.step_integer = static_cast<uint32_t>(step >> 32);
        v.step_fraction = static_cast<uint32_t>(step);
        return;
    }
    // frequency() is the fallback's below a period of 1 and otherwise a function of q, or of e
    // when the song's frequencies are linear (the module's flags do not change).
    const int32_t q = wrap_add(ch.period, ch.period_delta);
    const int32_t e = wrap_add(wrap_sub(4608, ch.period), ch.period_delta);
    const uint32_t period = q <= 0 ? 0 : static_cast<uint32_t>(linear ? e : q);
    // Hashed: the periods of notes a whole tone apart differ by 128.
    static_assert(StepCache::SLOTS == 256, "the hash takes 8 bits");
    StepCache::Slot& slot = play.steps.slots[(period * 0x9E3779B1u) >> 24];
    // Bit 0 keeps every key nonzero, so a zeroed slot never matches. Bit 1 separates the fallback
    // from a linear e of 0, which has the same period word: keys 3 and 1. Neither the rate nor the
    // linear flag is in the key, so cached steps hold only while both stay the same.
    const uint64_t key = uint64_t{period} << 2 | (q <= 0 ? 2 : 0) | 1;
    if (slot.key != key) {
        slot.key = key;
        slot.step = voice_step_for(frequency(ch, linear), play.rate);
    }
    const uint64_t step = slot.step;
    v.step_integer = static_cast<uint32_t>(step >> 32);
    v.step_fraction = static_cast<uint32_t>(step);
}

// The references point into the channel, so a step through the view changes the channel itself,
// and one routine serves both envelopes.
struct EnvelopeView {
    const EnvelopePoint* points;
    uint32_t count; // points read: at most the 12 stored
    uint8_t flags, sustain, loop_start, loop_end;
    int32_t &pos, &point, &slope, &acc, &value;
    uint8_t& done;
};

EnvelopeView envelope_view(MusicChannel& ch, const Instrument& ins, Envelope which) {
    if (which == Envelope::volume) {
        return {ins.volume_envelope,
                ins.volume_point_count < ENVELOPE_POINTS ? ins.volume_point_count : ENVELOPE_POINTS,
                ins.volume_envelope_flags,
                ins.volume_sustain,
                ins.volume_loop_start,
                ins.volume_loop_end,
                ch.vol_env_pos,
                ch.vol_env_point,
                ch.vol_env_slope,
                ch.vol_env_acc,
                ch.vol_env_value,
                ch.vol_env_done};
    }
    return {ins.panning_envelope,
            ins.panning_point_count < ENVELOPE_POINTS ? ins.panning_point_count : ENVELOPE_POINTS,
            ins.panning_envelope_flags,
            ins.panning_sustain,
            ins.panning_loop_start,
            ins.panning_loop_end,
            ch.pan_env_pos,
            ch.pan_env_point,
            ch.pan_env_slope,
            ch.pan_env_acc,
            ch.pan_env_value,
            ch.pan_env_done};
}

// Returns true when the position and value are to be advanced (the common tail of a step).
bool envelope_reach_point(EnvelopeView& e, const MusicChannel& ch) {
    // The caller has checked that the point is below count, so count is at least 1 here and count
    // - 1 cannot wrap.
    uint32_t k = static_cast<uint32_t>(e.point);
    // A loop naming a point that is not stored never jumps.
    const bool loop = (e.flags & ENV_LOOP) && e.loop_end < e.count && e.loop_start < e.count;
    // Tested before the end and the sustain point, so a loop ending on the last point keeps
    // running, and the sustain test below sees the loop's start instead of its end.
    if (loop && k == e.loop_end) {
        k = e.loop_start;
        e.pos = e.points[k].time;
        e.point = static_cast<int32_t>(k);
    }
    e.value = e.points[k].value;
    if (k == e.count - 1) {
        e.done = 1;
        return false;
    }
    // The position stays on the point's time, so each later step comes back here until the key is
    // released.
    if ((e.flags & ENV_SUSTAIN) && k == e.sustain && !ch.released) return false;
    const EnvelopePoint& a = e.points[k];
    const EnvelopePoint& b = e.points[k + 1];
    e.point = static_cast<int32_t>(k + 1);
    // The accumulator is 16.16 and reloaded at every point, so rounding in the slope does not
    // build up. From value 0 at time 0 to 64 at time 4 the slope is 16.0, and the steps give 0,
    // 16, 32, 48, 64.
    e.acc = static_cast<int32_t>(uint32_t{a.value} << 16);
    const int64_t rise = (int64_t{b.value} - a.value) * 65536;
    const int64_t run = int64_t{b.time} - a.time;
    e.slope = run == 0 ? 0 : static_cast<int32_t>(rise / run);
    return true;
}

} // namespace

uint64_t voice_step_for(uint32_t f, uint32_t rate) {
    // The remainder is below rate, so the fraction fits the low 32 bits. 72000 Hz at 48000
    // frames/s gives 1 and 0x80000000, a step of 1.5. The rate must not be 0.
    return uint64_t{f / rate} << 32 | (uint64_t{f % rate} << 32) / rate;
}

void voice_update(PlayState& play, MusicChannel& channel, const Sample& sample,
                  const Instrument& instrument) {
    // Comes first because update_step reads the period offset it changes.
    apply_autovibrato(channel, instrument);
    if (channel.flags & UPDATE_START) {
        start_note(play, channel, sample);
        channel.last_note = static_cast<uint8_t>(channel.note + 1);
        channel.last_instrument = static_cast<uint8_t>(channel.instrument + 1);
        channel.note_starts += 1;
    }
    // Fetched only now, since start_note may have moved the channel to the other voice.
    MixerVoice& v = *channel.voice;
    if (channel.flags & UPDATE_VOLUME) update_volume(channel, v, play.song.global_volume);
    if (channel.flags & UPDATE_PANNING) update_panning(channel, v);
    // Needs no flag test: apply_autovibrato sets UPDATE_FREQUENCY on every call.
    update_step(play, channel, v);
}

void voice_reset_note(MusicChannel& channel, const Sample& sample) {
    channel.volume = sample.volume;
    channel.fade_volume = 65536;
    channel.vol_env_pos = channel.vol_env_point = channel.vol_env_slope = 0;
    channel.pan_env_pos = channel.pan_env_point = channel.pan_env_slope = 0;
    channel.autovib_sweep = channel.autovib_pos = 0;
    channel.released = channel.vol_env_done = channel.pan_env_done = 0;
    // The high digit controls tremolo and the low one vibrato; 4 or more keeps the position across
    // notes. With 0x40 tremolo runs on while vibrato restarts.
    if ((channel.wave_control >> 4) < 4) channel.tremolo_pos = 0;
    if ((channel.wave_control & 15) < 4) channel.vibrato_pos = 0;
}

void voice_envelope_step(MusicChannel& channel, const Instrument& instrument, Envelope which) {
    // Set even for a finished or held envelope, whose value still has to be applied.
    channel.flags |= which == Envelope::volume ? UPDATE_VOLUME : UPDATE_PANNING;
    EnvelopeView e = envelope_view(channel, instrument, which);
    if (e.done) return;
    const uint32_t k = static_cast<uint32_t>(e.point);
    if (k < e.count) {
        if (e.pos != e.points[k].time) {
            e.acc = wrap_add(e.acc, e.slope);
        } else if (!envelope_reach_point(e, channel)) {
            // The value is already the point's own; advancing would move a held or finished
            // envelope off it.
            return;
        }
    }
    e.pos = wrap_add(e.pos, 1);
    e.value = e.acc >> 16;
}

int32_t voice_linear_period(int32_t n, int32_t finetune) {
    const uint32_t note_part = static_cast<uint32_t>(n) * 64u;
    // Unsigned arithmetic keeps extreme notes defined. n = 48 gives 4608, and a finetune of -128
    // adds 64, one semitone down.
    return static_cast<int32_t>(7680u - note_part - static_cast<uint32_t>(finetune / 2));
}

namespace {
int32_t amiga_semitone_period(int64_t x) {
    return static_cast<int32_t>(
        std::nearbyint(13.375 * std::pow(2.0, static_cast<double>(x) * AMIGA_EXPONENT_UNIT)));
}
} // namespace

int32_t voice_amiga_period(int32_t n, int32_t finetune) {
    // Interpolates towards the neighbouring semitone on the finetune's side. For n = 48 and
    // finetune 64, p1 is 1712 and p2 1616, so the result is 1664.
    const int32_t d = finetune >= 0 ? 1 : -1;
    const int32_t p1 = amiga_semitone_period(int64_t{132} - n);
    const int32_t p2 = amiga_semitone_period(int64_t{132} - n - d);
    const int32_t magnitude = finetune >= 0 ? finetune : -finetune;
    return p1 + magnitude * (p2 - p1) / 128;
}

} // namespace vex
