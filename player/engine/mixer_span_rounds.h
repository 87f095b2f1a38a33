// The rounds of the span kernel, written once over the vector width W (engine/simd.h): W::WORDS
// frames a round, exactly the scalar arithmetic (mixer_span.cpp) rearranged into 16-bit
// multiplies, so the same bits at every width:
//  - interpolation: floor(d x f / 2^25) with d = s1 - s0 (17 bits) and f the half fraction
//    (31 bits) is built from f's pieces a = f >> 16, b1 = f >> 8 & 255, b0 = f & 255 as
//    floor((d a + floor((d b1 + floor(d b0 / 2^8)) / 2^8)) / 2^9); each d x piece is one
//    pmaddwd of the frame pair (s0, s1) with (-piece, piece), below 2^31, and 64 s0 is folded
//    into them: 256 s0 into the second (one s0 out of its division by 256) and 32767 s0 into the
//    third, so the weights are (-b0, b0), (256 - b1, b1) and (32767 - a, a) and v is x >> 9.
//  - gain: the scalar floor(c / 2), c = floor(v g / 64) + (v g < 0), equals
//    floor((v g + 64 [v g < 0]) / 128); with v = 128 vh + vl (vl 0..127) and g >= 0 that is
//    vh g + floor((vl g + 64 [v < 0]) / 128), two pmaddwd of (vl, vh) with (g, 0) and (0, g).
//    Steady (no ramp, both gains whole multiples of 128, g = 128 G): the contribution is exactly
//    v G, one 32-bit multiply (at the widths that have one).
// Needs gains within 0..32767 over the whole span; the caller checks.
//
// A kernel file includes this once, having defined VEX_KERNEL_TARGET (the attribute of its
// instruction set, empty for SSE2); everything here is that file's own.
#pragma once

#include "player/engine/mixer_span.h"
#include "player/engine/simd.h"

#include <cstddef>
#include <utility>

#if !defined(VEX_KERNEL_TARGET)
#error "define VEX_KERNEL_TARGET before including mixer_span_rounds.h"
#endif

// The steps of a round, inlined whatever the compiler would weigh.
#define VEX_KERNEL_STEP VEX_KERNEL_TARGET inline __attribute__((always_inline))

namespace vex {
namespace {

// Which frame lane k of a round holds: frames 0 1 N/2 N/2+1 in the first 128 bits, 2 3 N/2+2
// N/2+3 in the next and so on, so that the in-lane unpacks of the interpolated values give frames
// 0..N/2-1 and N/2..N-1, each value in a frame's left and right word.
template <uint32_t N> constexpr uint32_t lane_frame(uint32_t lane) {
    return 2 * (lane / 4) + (lane & 1) + (lane & 2 ? N / 2 : 0);
}

// The vector whose lane k is value(k).
template <class W, class F, std::size_t... K>
VEX_KERNEL_STEP typename W::V lanes_of(F value, std::index_sequence<K...>) {
    return W::set(value(static_cast<uint32_t>(K))...);
}
template <class W, class F> VEX_KERNEL_STEP typename W::V lanes_of(F value) {
    return lanes_of<W>(value, std::make_index_sequence<W::WORDS>{});
}

template <uint32_t N> struct LaneFrames {
    uint32_t frame[N];
    constexpr LaneFrames() : frame{} {
        for (uint32_t lane = 0; lane < N; ++lane) frame[lane] = lane_frame<N>(lane);
    }
};

// A round's frame pairs loaded one by one, in lane order. Sixteen of them in a loop: unrolled,
// their positions would take the registers the rest of the round needs.
template <class W, bool Wrap>
VEX_KERNEL_STEP typename W::V pairs_one_by_one(const int16_t* data, const SpanWalk& walk,
                                               uint64_t q) {
    constexpr uint32_t N = W::WORDS;
    if constexpr (N > 8) {
        static constexpr LaneFrames<N> lanes;
        alignas(64) int32_t pairs[N];
        for (uint32_t lane = 0; lane < N; ++lane)
            pairs[lane] = frame_pair(data, walk.at<Wrap>(q, lanes.frame[lane]));
        return W::load(pairs);
    } else {
        return lanes_of<W>([&](uint32_t lane) {
            const uint32_t k = lane_frame<N>(lane);
            return frame_pair(data, k == 0 ? q : walk.at<Wrap>(q, k));
        });
    }
}

// No other way to the frame pairs (SSE2).
struct PairsOneByOne {
    static constexpr bool CONTIGUOUS = false;
    explicit PairsOneByOne(const MixSpan&) {}
};

// For the contiguous loads (Pairs types with CONTIGUOUS, in the kernel files): where frame k of a
// round reads, relative to the first frame's integer position i. k x step is KI 2^32 + KF (mod
// 2^64, so backward steps work alike), and frame k's integer position is i + KI + carry, the
// carry out of the first frame's fraction plus KF. That fraction plus KF is frame k's fraction,
// which the round has at hand: the carry is that fraction below KF.
template <class W> struct RoundOffsets {
    typename W::V kf;     // KF per lane
    typename W::V offset; // KI - origin per lane: the frame's pair from the round's load origin
    int64_t origin;       // the loads start at i + origin
    uint64_t last;        // the largest i + origin whose loads stay inside the readable frames
    bool usable;          // the step keeps every frame of a round within the loads

    // span: its step and readable frames; reach: frame offsets the loads cover past the origin
    // (the last pair starts there).
    VEX_KERNEL_TARGET RoundOffsets(const MixSpan& s, int64_t reach, uint32_t load_frames) {
        constexpr uint32_t N = W::WORDS;
        const bool backward = static_cast<int64_t>(s.step) < 0;
        const uint64_t magnitude = backward ? 0 - s.step : s.step;
        // The round's last frame lies at most floor(fraction + (N - 1) |step|) frames from its
        // first.
        usable = magnitude <= (static_cast<uint64_t>(reach) << 32) / (N - 1) &&
                 s.readable >= load_frames;
        origin = backward ? -reach : 0;
        last = usable ? s.readable - load_frames : 0;
        alignas(64) int32_t f[N], o[N];
        for (uint32_t lane = 0; lane < N; ++lane) {
            const uint64_t k = lane_frame<N>(lane) * s.step;
            f[lane] = static_cast<int32_t>(static_cast<uint32_t>(k));
            o[lane] = static_cast<int32_t>(static_cast<uint32_t>(k >> 32) - origin);
        }
        kf = W::load(f);
        offset = W::load(o);
    }
    // The first frame of the round needs no more frames than are readable.
    bool serves(uint64_t q) const { return usable && (q >> 32) + origin <= last; }
};

// The round's contributions to output words 0..N-1 (frames 0..N/2-1) and N..2N-1: the
// interpolation, then the steady multiply (low_a and low_b hold the G of each word) or the split
// gain products with (g, 0) pairs low_a, low_b and (0, g) pairs high_a, high_b.
template <class W, bool Steady, class V = typename W::V>
VEX_KERNEL_STEP void contributions(V pairs, V fraction, V low_a, V high_a, V low_b, V high_b, V& ca,
                                   V& cb) {
    V w0, w1, wa;
    W::weights(fraction, w0, w1, wa);
    V t = W::srai32(W::madd16(pairs, w0), 8);
    t = W::srai32(W::madd_add(t, pairs, w1), 8);
    const V x = W::madd_add(t, pairs, wa); // v = x >> 9
    if constexpr (Steady) {
        (void)high_a, (void)high_b;
        const V v = W::srai32(x, 9);
        ca = W::mullo32(W::unpacklo32(v, v), low_a);
        cb = W::mullo32(W::unpackhi32(v, v), low_b);
        return;
    }
    // (vl, vh) as words, and the rounding bias of negative values.
    const V split = W::split(x);
    const V bias = W::and_(W::srai32(x, 31), W::set1(64));
    const V split_a = W::unpacklo32(split, split), split_b = W::unpackhi32(split, split);
    const V bias_a = W::unpacklo32(bias, bias), bias_b = W::unpackhi32(bias, bias);
    ca = W::madd_add(W::srai32(W::madd_add(bias_a, split_a, low_a), 7), split_a, high_a);
    cb = W::madd_add(W::srai32(W::madd_add(bias_b, split_b, low_b), 7), split_b, high_b);
}

// o + c per lane, held at the int32 limits where Saturate: where the sum's sign differs from both
// addends' it is the limit on o's side.
template <class W, bool Saturate, class V = typename W::V> VEX_KERNEL_STEP V add_words(V o, V c) {
    const V sum = W::add32(o, c);
    if constexpr (Saturate) {
        const V overflow = W::and_(W::xor_(o, sum), W::xor_(c, sum));
        const V limit = W::xor_(W::srai32(o, 31), W::set1(INT32_MAX));
        return W::pick_negative(overflow, limit, sum);
    }
    return sum;
}

// Mixes the given number of whole rounds of the span, then, where the contiguous loads serve it and
// it does not reach the loop end, its frames left in one more round under a mask (the words past
// the span are neither read nor written); leaves s at what is left.
template <class W, class Pairs, bool Ramp, bool Saturate, bool Wrap, bool Steady>
VEX_KERNEL_TARGET void mix_rounds(int32_t* out, MixSpan& s, uint32_t rounds) {
    using V = typename W::V;
    constexpr uint32_t N = W::WORDS;
    const uint32_t p32 = static_cast<uint32_t>(s.position), s32 = static_cast<uint32_t>(s.step);
    // Low halves of 64-bit sums are the 32-bit sums of low halves.
    V fraction = lanes_of<W>(
        [&](uint32_t lane) { return static_cast<int32_t>(p32 + lane_frame<N>(lane) * s32); });
    const V fraction_step = W::set1(static_cast<int32_t>(N * s32));

    // Word w of either half: frame w / 2 of it, left or right.
    const int32_t l = s.left, r = s.right, rl = s.ramp_left, rr = s.ramp_right;
    const V gain_a = lanes_of<W>([&](uint32_t w) {
        const int32_t frame = static_cast<int32_t>(w / 2);
        return w % 2 ? r + frame * rr : l + frame * rl;
    });
    const V ramp_half =
        lanes_of<W>([&](uint32_t w) { return static_cast<int32_t>(N / 2) * (w % 2 ? rr : rl); });
    const V gain_b = W::add32(gain_a, ramp_half);
    const V low16 = W::set1(0xFFFF);
    V low_a = W::and_(gain_a, low16), high_a = W::slli32(gain_a, 16);
    V low_b = W::and_(gain_b, low16), high_b = W::slli32(gain_b, 16);
    if constexpr (Steady) {
        static_assert(!Ramp);
        low_a = low_b = W::srli32(gain_a, 7);
    }
    const V ramp_round = W::add32(ramp_half, ramp_half);
    const V ramp_low = W::and_(ramp_round, low16), ramp_high = W::slli32(ramp_round, 16);

    const SpanWalk walk(s);
    const int16_t* const data = s.data;
    const Pairs pairs_at(s);
    uint64_t q = s.position;
    for (uint32_t round = 0; round < rounds; ++round) {
        // Most rounds of a looping span stay short of the loop end: only the others test every
        // frame for the wrap.
        const bool wraps = Wrap && walk.at<false>(q, N - 1) >= walk.wrap_end;
        V pairs;
        if constexpr (Pairs::CONTIGUOUS)
            pairs = wraps                ? pairs_one_by_one<W, true>(data, walk, q)
                    : pairs_at.serves(q) ? pairs_at.load(data, q, fraction)
                                         : pairs_one_by_one<W, false>(data, walk, q);
        else
            pairs = wraps ? pairs_one_by_one<W, true>(data, walk, q)
                          : pairs_one_by_one<W, false>(data, walk, q);
        q = walk.at<Wrap>(q, N);

        V ca, cb;
        contributions<W, Steady>(pairs, fraction, low_a, high_a, low_b, high_b, ca, cb);
        fraction = W::add32(fraction, fraction_step);
        const V oa = W::loadu(out), ob = W::loadu(out + N);
        W::storeu(out, add_words<W, Saturate>(oa, ca));
        W::storeu(out + N, add_words<W, Saturate>(ob, cb));
        out += 2 * N;
        if constexpr (Ramp) {
            low_a = W::add16(low_a, ramp_low);
            low_b = W::add16(low_b, ramp_low);
            high_a = W::add16(high_a, ramp_high);
            high_b = W::add16(high_b, ramp_high);
        }
    }
    uint32_t done = N * rounds;
    if constexpr (Pairs::CONTIGUOUS) {
        // The contiguous loads never leave the readable frames, whatever the lanes past the span
        // read.
        const uint32_t tail = s.frames - done;
        if (tail != 0 && pairs_at.serves(q) &&
            !(Wrap && walk.at<false>(q, tail - 1) >= walk.wrap_end)) {
            const V pairs = pairs_at.load(data, q, fraction);
            V ca, cb;
            contributions<W, Steady>(pairs, fraction, low_a, high_a, low_b, high_b, ca, cb);
            const int32_t words = static_cast<int32_t>(2 * tail);
            const auto ma = W::first_lanes(words), mb = W::first_lanes(words - N);
            const V oa = W::load_masked(out, ma), ob = W::load_masked(out + N, mb);
            W::store_masked(out, ma, add_words<W, Saturate>(oa, ca));
            W::store_masked(out + N, mb, add_words<W, Saturate>(ob, cb));
            q = walk.at<Wrap>(q, tail);
            done += tail;
        }
    }
    s.position = q;
    s.left = static_cast<int32_t>(static_cast<uint32_t>(l) + done * static_cast<uint32_t>(rl));
    s.right = static_cast<int32_t>(static_cast<uint32_t>(r) + done * static_cast<uint32_t>(rr));
    s.frames -= done;
}

// The rounds for a span whose gains fit 0..32767, in the variant its flags call for; returns the
// frames done and leaves s at the rest.
template <class W, class Pairs> uint32_t mix_span_rounds(int32_t* out, MixSpan& s, bool saturate) {
    constexpr uint32_t N = W::WORDS;
    // A round wraps at most once: past 8 frames a round (the span's own rule) the loop run
    // through must be at least N steps long.
    if constexpr (N > 8)
        if (s.wrap_length != 0 && N * s.step >= s.wrap_length) return 0;
    const uint32_t frames = s.frames, rounds = frames / N;
    const bool ramp = (s.ramp_left | s.ramp_right) != 0;
    constexpr bool has_steady = requires(typename W::V a) {
        W::mullo32(a, a);
    };
    if (has_steady && !ramp && ((s.left | s.right) & 127) == 0)
        with_flags(false, saturate, s.wrap_length != 0, [&]<bool, bool Saturate, bool Wrap>() {
            mix_rounds<W, Pairs, false, Saturate, Wrap, has_steady>(out, s, rounds);
        });
    else
        with_flags(ramp, saturate, s.wrap_length != 0, [&]<bool Ramp, bool Saturate, bool Wrap>() {
            mix_rounds<W, Pairs, Ramp, Saturate, Wrap, false>(out, s, rounds);
        });
    return frames - s.frames;
}

} // namespace
} // namespace vex
