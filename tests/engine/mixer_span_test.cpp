// The vector span kernels against the scalar one on random spans: every output word, the final
// position and the final gains must be the same bits.
#include "player/engine/mixer_span.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vex {
namespace {

// State after mixing: the output words and the span, whose position and gains mix_span advances in
// place.
struct Result {
    std::vector<int32_t> out;
    MixSpan span;
};

// Both the span and the buffer are taken by value, so the caller's originals stay as the same
// starting point for the next kernel. The kernel limit is global and stays set on return.
Result run(MixKernel kernel, MixSpan span, std::vector<int32_t> out, bool saturate) {
    mix_span_limit_kernel(kernel);
    mix_span(out.data(), span, saturate);
    return {out, span};
}

TEST(MixSpan, VectorKernelsGiveTheScalarBits) {
    // Read before the first run() changes the limit, since it bounds the kernels compared and is
    // put back at the end.
    const MixKernel best = mix_span_kernel();
    std::mt19937 rng(7);
    auto uniform = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    std::vector<int16_t> data(70000);
    for (int16_t& d : data) d = static_cast<int16_t>(uniform(-32768, 32767));
    // Interpolating from frame 101 to 102 spans 65535, a difference that does not fit in 16 bits.
    data[100] = data[101] = -32768; // the extremes side by side
    data[102] = 32767;

    for (int round = 0; round < 3000; ++round) {
        const uint32_t frames = static_cast<uint32_t>(uniform(1, 300));
        const bool backward = uniform(0, 3) == 0;
        // Steps from a crawl to several frames per output frame.
        const uint64_t step = uniform(0, 1) ? static_cast<uint64_t>(uniform(1, 1ll << 32))
                                            : static_cast<uint64_t>(uniform(1, 12ll << 32));
        // Whole frames the span can cross, plus two spare. The longest case is 300 frames at step
        // 12, a reach of 3602, so reads stay below 60000 + 3602, within the 70000 frames; a
        // backward span starts at least this far in.
        const uint64_t reach = (step * frames >> 32) + 2;
        const uint64_t first = backward ? reach + static_cast<uint64_t>(uniform(0, 60000))
                                        : static_cast<uint64_t>(uniform(0, 60000));
        const bool ramp = uniform(0, 1) != 0;
        // The left gain may start below zero, so negative gains are multiplied too.
        const int32_t left = static_cast<int32_t>(uniform(-127, 127 * 128));
        const int32_t right = static_cast<int32_t>(uniform(0, 127 * 128));
        // Bounds the total gain change of a ramp to 127 * 128: at 300 frames the limit is 54, or
        // 16200 over the span.
        const int32_t limit = 127 * 128 / static_cast<int32_t>(frames);
        // Position is 32.32 fixed point, whole frame in the high half. A backward step is the
        // unsigned negation, so adding it modulo 2^64 moves the position down.
        MixSpan span{data.data(),
                     first << 32 | static_cast<uint32_t>(uniform(0, UINT32_MAX)),
                     backward ? 0 - step : step,
                     left,
                     right,
                     ramp ? static_cast<int32_t>(uniform(-limit, limit)) : 0,
                     ramp ? static_cast<int32_t>(uniform(-limit, limit)) : 0,
                     frames};
        if (round == 0) span.position = uint64_t{100} << 32; // reads the extremes
        const bool saturate = uniform(0, 1) != 0;
        std::vector<int32_t> out(2 * frames);
        // Without saturation the starting sums stay small enough to leave room for the span's own
        // contribution; with it they cover the full int32 range so that clamping happens.
        for (int32_t& o : out)
            o = static_cast<int32_t>(saturate ? uniform(INT32_MIN, INT32_MAX)
                                              : uniform(-1000000, 1000000));

        const Result expected = run(MixKernel::scalar, span, out, saturate);
        for (MixKernel k : {MixKernel::sse2, MixKernel::avx2}) {
            // Relies on the enum being ordered from scalar upward.
            if (k > best) break;
            const Result got = run(k, span, out, saturate);
            ASSERT_EQ(got.out, expected.out) << "kernel " << int(k) << " round " << round;
            ASSERT_EQ(got.span.position, expected.span.position) << "round " << round;
            ASSERT_EQ(got.span.left, expected.span.left) << "round " << round;
            ASSERT_EQ(got.span.right, expected.span.right) << "round " << round;
        }
    }
    mix_span_limit_kernel(best);
}

} // namespace
} // namespace vex
