// The vector kernels against the scalar code: the mixer's spans on random voices, forward loops
// run through and spans at both ends of the readable frames included (every output word, the
// final position and gains), and the block conversion on random and edge words.
#include "player/engine/mixer_span.h"
#include "player/core/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <vector>

namespace vex {
namespace {

struct Result {
    std::vector<int32_t> out;
    MixSpan span;
};

Result run(MixKernel kernel, MixSpan span, std::vector<int32_t> out, bool saturate) {
    mix_span_limit_kernel(kernel);
    mix_span_function()(out.data(), span, saturate);
    return {out, span};
}

TEST(MixSpan, VectorKernelsGiveTheScalarBits) {
    const MixKernel best = mix_span_kernel();
    std::mt19937 rng(7);
    auto uniform = [&](int64_t lo, int64_t hi) {
        return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
    };
    std::vector<int16_t> data(70000);
    for (int16_t& d : data) d = static_cast<int16_t>(uniform(-32768, 32767));
    data[100] = data[101] = -32768; // the extremes side by side
    data[102] = 32767;

    for (int round = 0; round < 3000; ++round) {
        const uint32_t frames = static_cast<uint32_t>(uniform(1, 300));
        const bool backward = uniform(0, 3) == 0;
        // Steps from a crawl to several frames per output frame.
        const uint64_t step = uniform(0, 1) ? static_cast<uint64_t>(uniform(1, 1ll << 32))
                                            : static_cast<uint64_t>(uniform(1, 12ll << 32));
        const uint64_t reach = (step * frames >> 32) + 2;
        // Some spans read up to the first or the last frame of the data, which is all that may be
        // loaded: a wide load past either end is a fault the address sanitizer reports.
        const bool at_edge = uniform(0, 3) == 0;
        const uint64_t nudge = static_cast<uint64_t>(uniform(0, 3));
        uint64_t first;
        if (at_edge)
            first = backward ? reach + nudge : data.size() - 1 - reach - nudge;
        else
            first = (backward ? reach : 0) + static_cast<uint64_t>(uniform(0, 60000));
        // A third of the spans steady, as voices are between ramps: gains whole multiples of 128.
        const bool steady = uniform(0, 2) == 0;
        const bool ramp = !steady && uniform(0, 1) != 0;
        const int32_t left =
            static_cast<int32_t>(steady ? 128 * uniform(0, 255) : uniform(-127, 127 * 128));
        const int32_t right =
            static_cast<int32_t>(steady ? 128 * uniform(0, 255) : uniform(0, 127 * 128));
        const int32_t limit = 127 * 128 / static_cast<int32_t>(frames);
        MixSpan span{data.data(),
                     first << 32 | static_cast<uint32_t>(uniform(0, UINT32_MAX)),
                     backward ? 0 - step : step,
                     left,
                     right,
                     ramp ? static_cast<int32_t>(uniform(-limit, limit)) : 0,
                     ramp ? static_cast<int32_t>(uniform(-limit, limit)) : 0,
                     frames};
        span.readable = data.size();
        if (round == 0) span.position = uint64_t{100} << 32; // reads the extremes
        // A forward loop run through: at least 8 steps long, ending ahead of the position.
        const uint64_t min_loop = (8 * step >> 32) + 1;
        if (!backward && !at_edge && uniform(0, 2) == 0 && min_loop < 4000) {
            const uint64_t loop = static_cast<uint64_t>(uniform(int64_t(min_loop), 4000));
            const uint64_t end =
                std::max(first + static_cast<uint64_t>(uniform(1, int64_t(loop))), loop);
            span.wrap_end = end << 32;
            span.wrap_length = loop << 32;
        }
        const bool saturate = uniform(0, 1) != 0;
        std::vector<int32_t> out(2 * frames);
        for (int32_t& o : out)
            o = static_cast<int32_t>(saturate ? uniform(INT32_MIN, INT32_MAX)
                                              : uniform(-1000000, 1000000));

        const Result expected = run(MixKernel::scalar, span, out, saturate);
        for (MixKernel k : {MixKernel::sse2, MixKernel::avx2, MixKernel::avx512}) {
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

TEST(OutConvertWords, VectorKernelsGiveTheScalarSamplesAndLevels) {
    const MixKernel best = mix_span_kernel();
    std::mt19937 rng(11);
    std::vector<int32_t> words;
    for (int64_t edge : std::initializer_list<int64_t>{
             0, 8159ll, 8160ll, 16320ll * 32767 + 8159, 16320ll * 32767 + 8160,
             255ll * 32767 * 64 - 8160, 255ll * 32767 * 64, 1ll << 30, (1ll << 30) + 8160,
             int64_t{INT32_MAX}}) {
        words.push_back(static_cast<int32_t>(edge));
        words.push_back(static_cast<int32_t>(-edge));
    }
    words.push_back(INT32_MIN);
    for (int64_t k = 0; k < 3000; ++k) {
        words.push_back(static_cast<int32_t>(16320 * k + 8160 - (k % 3))); // around each half
        words.push_back(static_cast<int32_t>(
            std::uniform_int_distribution<int64_t>(INT32_MIN, INT32_MAX)(rng)));
    }
    words.resize((words.size() + 15) / 16 * 16, -8160);
    const auto n = static_cast<uint32_t>(words.size());
    for (uint32_t volume : {1u, 1036u, 16384u, 32767u, 32768u}) {
        std::vector<int16_t> expected(n);
        uint32_t left = 0, right = 0;
        for (uint32_t i = 0; i < n; ++i) {
            expected[i] = out_convert_sample(words[i], volume);
            (i % 2 ? right : left) += static_cast<uint32_t>(std::abs(expected[i]));
        }
        for (MixKernel k :
             {MixKernel::scalar, MixKernel::sse2, MixKernel::avx2, MixKernel::avx512}) {
            if (k > best) break;
            mix_span_limit_kernel(k);
            std::vector<int16_t> got(n);
            uint32_t got_left = 0, got_right = 0;
            out_convert_words(words.data(), got.data(), n, volume, got_left, got_right);
            EXPECT_EQ(got, expected) << "kernel " << int(k) << " volume " << volume;
            EXPECT_EQ(got_left, left) << "kernel " << int(k) << " volume " << volume;
            EXPECT_EQ(got_right, right) << "kernel " << int(k) << " volume " << volume;
        }
    }
    mix_span_limit_kernel(best);
}

} // namespace
} // namespace vex

namespace vex {
namespace {

// The vector kernels' quotient by 255 is exact only over the range the mix words can reach: walk
// all of it. Each t = (|s| + 8160) >> 6, from 127 (|s| 0) to the most negative word's, is taken
// at both ends of its magnitudes, the low end positive and the high end negative.
TEST(OutConvertWords, VectorKernelsGiveTheScalarSamplesForEveryQuotient) {
    const MixKernel best = mix_span_kernel();
    constexpr int64_t HALF = 8160, FIRST_T = HALF >> 6, LAST_T = ((int64_t{1} << 31) + HALF) >> 6;
    constexpr uint32_t CHUNK = 1 << 16; // words
    std::vector<int32_t> words(CHUNK);
    std::vector<int16_t> expected(CHUNK), got(CHUNK);
    for (int64_t t0 = FIRST_T; t0 <= LAST_T; t0 += CHUNK / 2) {
        for (uint32_t i = 0; i < CHUNK; i += 2) {
            const int64_t t = std::min(t0 + i / 2, LAST_T);
            words[i] = static_cast<int32_t>(std::max<int64_t>(0, 64 * t - HALF));
            words[i + 1] =
                static_cast<int32_t>(-std::min<int64_t>(64 * t - HALF + 63, INT32_MAX + 1ll));
        }
        for (uint32_t i = 0; i < CHUNK; ++i) expected[i] = out_convert_sample(words[i], 32768);
        for (MixKernel k : {MixKernel::sse2, MixKernel::avx2, MixKernel::avx512}) {
            if (k > best) break;
            mix_span_limit_kernel(k);
            uint32_t left = 0, right = 0;
            out_convert_words(words.data(), got.data(), CHUNK, 32768, left, right);
            ASSERT_EQ(got, expected) << "kernel " << int(k) << " from t " << t0;
        }
    }
    mix_span_limit_kernel(best);
}

} // namespace
} // namespace vex
