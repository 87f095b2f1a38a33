#include "player/engine/mixer.h"
#include "player/song/module.h"

#include <cassert>
#include <cstdint>

namespace vex {

namespace {

constexpr int64_t FRAME_ONE = int64_t{1} << 32; // one sample frame in 32.32

inline int32_t add_saturated(int32_t sum, int32_t value) {
    int32_t result;
    if (__builtin_add_overflow(sum, value, &result)) [[unlikely]]
        result = value > 0 ? INT32_MAX : INT32_MIN;
    return result;
}

// One side's share of the interpolated value v (6 fraction bits) at gain g (times 128).
inline int32_t contribution(int64_t v, int64_t g) {
    const int64_t p = v * g;
    const int64_t c = (p >> 6) + (p < 0 ? 1 : 0);
    return static_cast<int32_t>(c >> 1);
}

inline int64_t voice_position(const MixerVoice& v) {
    return static_cast<int64_t>((uint64_t{v.position} << 32) | v.position_fraction);
}

inline void set_voice_position(MixerVoice& v, int64_t p) {
    v.position = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
    v.position_fraction = static_cast<uint32_t>(p);
}

// Mirrors a ping-pong position until it lies inside the loop; each mirror reverses the direction.
// Signed positions let an overshoot longer than the loop fold back instead of wrapping.
void mirror_pingpong(MixerVoice& v, const Sample& s) {
    const int64_t start = int64_t{s.loop_start} * FRAME_ONE;
    const int64_t end = (int64_t{s.loop_start} + s.loop_length) * FRAME_ONE;
    int64_t p = voice_position(v);
    bool about_end = !v.backward;
    p = (about_end ? 2 * end : 2 * start) - p - 1;
    v.backward ^= 1;
    for (;;) {
        if (about_end && p < start) {
            p = 2 * start - p - 1;
        } else if (!about_end && p >= end) {
            p = 2 * end - p - 1;
        } else {
            break;
        }
        about_end = !about_end;
        v.backward ^= 1;
    }
    // A backward run landing exactly on frame 0 would mirror to -1: turn at frame 0 instead.
    if (p < 0) p = 0;
    set_voice_position(v, p);
}

// Handles the boundary a voice has reached. False when the voice stopped.
bool cross_boundary(MixerVoice& v, const Sample& s) {
    const uint32_t loop_end = s.loop_start + s.loop_length;
    switch (s.loop_type) {
    case LOOP_FORWARD:
        assert(s.loop_length != 0);
        if (v.position > loop_end) {
            v.position = s.loop_start + (v.position - loop_end) % s.loop_length;
        } else {
            v.position = v.position >= s.loop_length ? v.position - s.loop_length : 0;
        }
        return true;
    case LOOP_PINGPONG: mirror_pingpong(v, s); return true;
    default:
        // No loop, or the unsupported type 3: the sample ends here.
        v.sample = nullptr;
        v.position = 0;
        v.position_fraction = 0;
        return false;
    }
}

// Frames-to-boundary distance in 2^-32 frames; false when the voice already lies beyond it.
bool boundary_distance(const MixerVoice& v, const Sample& s, uint64_t& distance) {
    const uint32_t loop_end = s.loop_start + s.loop_length;
    if (!v.backward) {
        const uint32_t boundary = v.position < loop_end ? loop_end : s.length;
        if (v.position > boundary || (v.position == boundary && v.position_fraction != 0)) {
            return false;
        }
        distance = (uint64_t{boundary - v.position} << 32) - v.position_fraction;
    } else {
        if (v.position < s.loop_start) return false;
        distance = (uint64_t{v.position - s.loop_start} << 32) + v.position_fraction;
    }
    return true;
}

void start_ramp_if_needed(MixerVoice& v) {
    const uint32_t key =
        static_cast<uint32_t>(v.target_left) << 16 | static_cast<uint32_t>(v.target_right);
    if (v.ramp_remaining != 0 && key == v.ramp_key) return;
    v.ramp_key = key;
    v.ramp_step_right = (v.target_right * 128 - v.current_right) >> 7;
    v.ramp_step_left = (v.target_left * 128 - v.current_left) >> 7;
    v.ramp_remaining = (v.ramp_step_right != 0 || v.ramp_step_left != 0) ? RAMP_FRAMES : 0;
}

// The inner loop: no boundary and no ramp end falls inside these frames.
inline void mix_run(MixerVoice& v, const int16_t* data, int32_t* out, uint32_t frames,
                    uint64_t step) {
    uint64_t p = (uint64_t{v.position} << 32) | v.position_fraction;
    if ((v.current_left | v.current_right | v.ramp_step_left | v.ramp_step_right) == 0) {
        // A silent voice (the faded tail of a looped note) adds only zeros: just move it on.
        p += step * frames;
        v.position = static_cast<uint32_t>(p >> 32);
        v.position_fraction = static_cast<uint32_t>(p);
        return;
    }
    // 64-bit locals spare the loop its sign extensions; gains stay within 32 bits.
    int64_t left = v.current_left;
    int64_t right = v.current_right;
    const int64_t ramp_left = v.ramp_step_left;
    const int64_t ramp_right = v.ramp_step_right;
    int32_t* const end = out + 2 * frames;
    while (out != end) {
        const int16_t* frame = data + (p >> 32);
        const int64_t s0 = frame[0];
        const int64_t s1 = frame[1];
        const int64_t half_fraction = static_cast<uint32_t>(p) >> 1;
        const int64_t value = 64 * s0 + (((s1 - s0) * half_fraction) >> 25);
        out[0] = add_saturated(out[0], contribution(value, left));
        out[1] = add_saturated(out[1], contribution(value, right));
        left += ramp_left;
        right += ramp_right;
        p += step;
        out += 2;
    }
    v.current_left = static_cast<int32_t>(left);
    v.current_right = static_cast<int32_t>(right);
    v.position = static_cast<uint32_t>(p >> 32);
    v.position_fraction = static_cast<uint32_t>(p);
}

void mix_voice(MixerVoice& v, int32_t* out, uint32_t n) {
    uint32_t remaining = n;
    while (v.sample != nullptr) {
        const Sample& s = *v.sample;
        uint64_t distance;
        if (!boundary_distance(v, s, distance)) return;

        uint64_t step = (uint64_t{v.step_integer} << 32) | v.step_fraction;
        if (step < 32) {
            v.step_fraction = FALLBACK_STEP_FRACTION;
            step = FALLBACK_STEP_FRACTION;
        }

        const uint64_t to_boundary = distance / step + (distance % step != 0 ? 1 : 0);
        if (to_boundary != 0) {
            const bool reached = to_boundary <= remaining;
            const uint32_t run_full = reached ? static_cast<uint32_t>(to_boundary) : remaining;
            start_ramp_if_needed(v);
            const uint32_t ramp_before = v.ramp_remaining;
            const uint32_t run =
                ramp_before != 0 && ramp_before < run_full ? ramp_before : run_full;

            mix_run(v, s.data, out, run, v.backward ? 0 - step : step);
            out += 2 * run;
            remaining -= run;

            if (ramp_before != 0) {
                v.ramp_remaining = static_cast<uint16_t>(ramp_before - run);
                if (v.ramp_remaining == 0) {
                    v.ramp_step_left = 0;
                    v.ramp_step_right = 0;
                    if (run < run_full) continue;
                }
            }
            if (!reached) return;
        }
        if (!cross_boundary(v, s)) return;
        if (remaining == 0) return;
    }
}

} // namespace

void mix_voice_array(MixerVoice* voices, uint32_t count, int32_t* out, uint32_t n) {
    for (uint32_t i = 0; i < count; ++i) mix_voice(voices[i], out, n);
}

void mix_voices(int32_t* out, uint32_t n) {
    mix_voice_array(g_module.voices, 2 * g_module.channel_count, out, n);
}

} // namespace vex
