#include "player/engine/mixer.h"
#include "player/base/build_options.h"
#include "player/engine/mixer_span.h"
#include "player/engine/play_state.h"
#include "player/song/module.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace vex {

namespace {

constexpr int64_t FRAME_ONE = int64_t{1} << 32; // one sample frame in 32.32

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

inline void start_ramp_if_needed(MixerVoice& v) {
    const uint32_t key =
        static_cast<uint32_t>(v.target_left) << 16 | static_cast<uint32_t>(v.target_right);
    if (v.ramp_remaining != 0 && key == v.ramp_key) return;
    v.ramp_key = key;
    const int32_t right = (v.target_right * 128 - v.current_right) >> 7;
    const int32_t left = (v.target_left * 128 - v.current_left) >> 7;
    v.ramp_step_right = right;
    v.ramp_step_left = left;
    v.ramp_remaining = (right | left) != 0 ? RAMP_FRAMES : 0;
}

inline int64_t magnitude64(int64_t x) {
    return x < 0 ? -x : x;
}

// |contribution| <= |v| g / 128 + 1 with |v| <= 2^21: the most one span can move a sum.
uint64_t span_bound(const MixSpan& span) {
    const int64_t last = int64_t{span.frames} - 1;
    const int64_t g = std::max(
        std::max(magnitude64(span.left), magnitude64(span.left + last * span.ramp_left)),
        std::max(magnitude64(span.right), magnitude64(span.right + last * span.ramp_right)));
    return static_cast<uint64_t>(g) * 16384 + 1;
}

// The frames' output is exactly 0 once both gains are 0 and no ramp runs, so a looping voice
// only has to end where the frame-by-frame loop would: its unfolded position advanced by
// frames x step and folded back into the loop in closed form. False (the position unchanged)
// where the voice is not silent or the closed form would not match that loop exactly.
bool skip_silent_loop(MixerVoice& v, const Sample& s, uint64_t step, uint32_t frames) {
    if ((v.current_left | v.current_right) != 0 ||
        (s.loop_type != LOOP_FORWARD && s.loop_type != LOOP_PINGPONG))
        return false;
    start_ramp_if_needed(v); // the frame loop computes it before its first frame
    if ((v.ramp_step_left | v.ramp_step_right) != 0) return false;
    const uint64_t start = uint64_t{s.loop_start} << 32;
    const uint64_t end = (uint64_t{s.loop_start} + s.loop_length) << 32;
    const uint64_t p = (uint64_t{v.position} << 32) | v.position_fraction;
    const uint64_t advance = step * frames; // below 2^59 for any step and position
    if (s.loop_length == 0) return false;
    if (s.loop_type == LOOP_FORWARD) {
        if (v.backward || v.position >= s.loop_start + s.loop_length) return false;
        uint64_t u = p + advance;
        if (u >= end) u = start + (u - start) % (end - start);
        set_voice_position(v, static_cast<int64_t>(u));
        return true;
    }
    // Ping-pong: forward, the unfolded position u is p; backward, it is 2 end - 1 - p, so that
    // one period of 2 loop_length runs forward over [start - 1, end) and backward from end. A
    // turn at frame 0 and a fold that lands exactly on the period's start (where the frame loop
    // may leave the voice backward on start rather than forward just below it) take the loop.
    if (s.loop_type != LOOP_PINGPONG || s.loop_start == 0) return false;
    if (!v.backward && v.position >= s.loop_start + s.loop_length) return false;
    const uint64_t unfolded = (v.backward ? 2 * end - 1 - p : p) + advance;
    if (unfolded < end) {
        set_voice_position(v, static_cast<int64_t>(unfolded));
        return true;
    }
    const uint64_t base = start - 1;
    const uint64_t phase = (unfolded - base) % (2 * (end - start));
    if (phase == 0) return false;
    const uint64_t u = base + phase;
    v.backward = u >= end ? 1 : 0;
    set_voice_position(v, static_cast<int64_t>(v.backward ? 2 * end - 1 - u : u));
    return true;
}

// The voice's step in 32.32 frames; a step too small to move is replaced by the fallback's.
uint64_t voice_step(MixerVoice& v, uint32_t fallback_step) {
    const uint64_t step = (uint64_t{v.step_integer} << 32) | v.step_fraction;
    if (step >= 32) return step;
    v.step_fraction = fallback_step;
    return fallback_step;
}

// A forward loop much longer than the step is run through inside a span: the kernel wraps each
// position that reaches the loop end, as the boundary handling would.
bool wraps_in_span(const MixerVoice& v, const Sample& s, uint64_t step) {
    return s.loop_type == LOOP_FORWARD && !v.backward &&
           v.position < s.loop_start + s.loop_length && step < (uint64_t{s.loop_length} << 32) / 8;
}

// The next span: up to the boundary or the call's last frame, whichever is first, and not past
// the end of a running ramp.
struct SpanPlan {
    uint32_t frames;
    uint32_t frames_unramped; // what the span would be without the ramp's end
    uint32_t ramp;            // ramp frames left before the span
    bool reaches_boundary;    // frames_unramped end at the boundary
};

SpanPlan plan_span(MixerVoice& v, uint64_t to_boundary, uint32_t remaining) {
    const bool reached = to_boundary <= remaining;
    const uint32_t unramped = reached ? static_cast<uint32_t>(to_boundary) : remaining;
    start_ramp_if_needed(v);
    const uint32_t ramp = v.ramp_remaining;
    return {ramp != 0 && ramp < unramped ? ramp : unramped, unramped, ramp, reached};
}

// Counts the span's frames off the ramp and ends it when they are used up. True when the ramp
// ended before the planned span did: the rest is planned anew.
bool ramp_ended_early(MixerVoice& v, const SpanPlan& plan) {
    if (plan.ramp == 0) return false;
    v.ramp_remaining = static_cast<uint16_t>(plan.ramp - plan.frames);
    if (v.ramp_remaining != 0) return false;
    v.ramp_step_left = 0;
    v.ramp_step_right = 0;
    return plan.frames < plan.frames_unramped;
}

// An estimate of how loud a span was, cheap enough for every span: the sample's magnitude at
// the span's first frame and where it ended, times the mean of the gains at both ends, in output
// units (|frame| x gain / 32640 per side, both sides' mean), times the frames. before is the
// span's start as it was handed to the kernel, after the span as the kernel left it.
struct SpanStart {
    uint64_t position;
    int32_t left, right;
    uint32_t frames;
};

uint32_t span_level(const SpanStart& before, const MixSpan& after, const Sample& s) {
    // Past a sample's end (or below its start, backward) the end position reads the guard frame.
    const uint64_t last = std::min<uint64_t>(after.position >> 32, s.length);
    const int32_t a = s.data[before.position >> 32], b = s.data[last];
    const uint64_t magnitude =
        static_cast<uint32_t>(a < 0 ? -a : a) + static_cast<uint32_t>(b < 0 ? -b : b);
    // Spelled out: as a loop over the four, GCC packed them into a vector through the stack and
    // the load waited for the stores (a tenth of the mixer's own time).
    const int64_t gains = magnitude64(before.left) + magnitude64(before.right) +
                          magnitude64(after.left) + magnitude64(after.right);
    // magnitude / 2 x gains / 4 / 32640 x frames; at most about 16319 x frames.
    return static_cast<uint32_t>(magnitude * static_cast<uint64_t>(gains) * before.frames /
                                 (2 * 4 * 32640));
}

// Mixes the span's frames into out, or only moves the position and gains over them when they are
// silent or no mix is asked for (mix null). voice_bound grows by the span's bound, which
// saturates the sums once bound + voice_bound could pass the int32 limits.
void play_span(MixerVoice& v, const Sample& s, uint64_t step, bool wraps, uint32_t frames,
               int32_t* out, uint64_t bound, uint64_t& voice_bound, MixSpanFunction mix) {
    const uint64_t loop_frames = uint64_t{s.loop_length} << 32;
    MixSpan span{s.data,
                 (uint64_t{v.position} << 32) | v.position_fraction,
                 v.backward ? 0 - step : step,
                 v.current_left,
                 v.current_right,
                 v.ramp_step_left,
                 v.ramp_step_right,
                 frames};
    span.readable = uint64_t{s.length} + SAMPLE_SPARE_FRAMES + SAMPLE_LOAD_SLACK_FRAMES;
    if (wraps) {
        span.wrap_end = (uint64_t{s.loop_start} << 32) + loop_frames;
        span.wrap_length = loop_frames;
    }
    if (!mix || (v.current_left | v.current_right | v.ramp_step_left | v.ramp_step_right) == 0) {
        span.position += span.step * frames;
        if (span.position >= span.wrap_end)
            span.position =
                span.wrap_end - loop_frames + (span.position - span.wrap_end) % loop_frames;
        // The kernels add the ramp after every frame, in 64 bits, and keep the low 32.
        v.current_left = static_cast<int32_t>(v.current_left + int64_t{v.ramp_step_left} * frames);
        v.current_right =
            static_cast<int32_t>(v.current_right + int64_t{v.ramp_step_right} * frames);
    } else {
        voice_bound = std::max(voice_bound, span_bound(span));
        const SpanStart before{span.position, span.left, span.right, span.frames};
        mix(out, span, bound + voice_bound > INT32_MAX);
        v.level_sum += span_level(before, span, s);
        v.current_left = span.left;
        v.current_right = span.right;
    }
    set_voice_position(v, static_cast<int64_t>(span.position));
}

// bound: how far any sum of the call may be from 0 before this voice; the spans saturate once
// it could pass the int32 limits. A voice's spans cover distinct frames: their largest bound
// counts, once.
void mix_voice(MixerVoice& v, int32_t* out, uint32_t n, uint64_t& bound, MixSpanFunction mix,
               uint32_t fallback_step) {
    uint32_t remaining = n;
    uint64_t voice_bound = 0;
    while (v.sample != nullptr) {
        const Sample& s = *v.sample;
        uint64_t distance;
        if (!boundary_distance(v, s, distance)) break;
        const uint64_t step = voice_step(v, fallback_step);
        if (skip_silent_loop(v, s, step, remaining)) break;

        const bool wraps = wraps_in_span(v, s, step);
        // The frames to the boundary, ceil(distance / step); a boundary past the call's frames
        // needs no division (the step is below 2^53 there, so the product does not overflow).
        const uint64_t to_boundary = wraps ? UINT64_MAX
                                     : FAST_PATHS && step >> 53 == 0 && distance > remaining * step
                                         ? uint64_t{remaining} + 1
                                         : distance / step + (distance % step != 0 ? 1 : 0);
        if (to_boundary != 0) {
            const SpanPlan plan = plan_span(v, to_boundary, remaining);
            play_span(v, s, step, wraps, plan.frames, out, bound, voice_bound, mix);
            if (out) out += 2 * plan.frames;
            remaining -= plan.frames;
            if (ramp_ended_early(v, plan)) continue;
            if (!plan.reaches_boundary) break;
        }
        if (!cross_boundary(v, s) || remaining == 0) break;
    }
    bound += voice_bound;
}

} // namespace

void mix_voice_array(MixerVoice* voices, uint32_t count, int32_t* out, uint32_t n,
                     uint32_t fallback_step) {
    const MixSpanFunction mix = mix_span_function();
    uint64_t bound = mix_magnitude_bound(out, n);
    for (uint32_t i = 0; i < count; ++i)
        if (voices[i].sample) mix_voice(voices[i], out, n, bound, mix, fallback_step);
}

void mix_voices(PlayState& play, int32_t* out, uint32_t n) {
    mix_voice_array(play.voices, 2 * play.module->channel_count, out, n, play.fallback_step);
}

void mix_voices_into_zeros(PlayState& play, int32_t* out, uint32_t n) {
    const MixSpanFunction mix = mix_span_function();
    uint64_t bound = 0;
    // Half the voices or more are idle at a time (each channel's pair): not even a call for them.
    for (uint32_t i = 0; i < 2 * play.module->channel_count; ++i)
        if (play.voices[i].sample)
            mix_voice(play.voices[i], out, n, bound, mix, play.fallback_step);
}

void mix_voices_advance(PlayState& play, uint32_t n) {
    uint64_t bound = 0;
    for (uint32_t i = 0; i < 2 * play.module->channel_count; ++i)
        mix_voice(play.voices[i], nullptr, n, bound, nullptr, play.fallback_step);
}

} // namespace vex
