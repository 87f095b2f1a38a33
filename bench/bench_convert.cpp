// The block conversion (mix words to 16-bit samples with the master volume and the levels) with
// each kernel: time per block of 2048 words. The words are a loud song's: most below the clamp,
// some past it, both signs.
#include "player/engine/mixer_span.h"
#include "player/core/convert.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace vex;

constexpr uint32_t BLOCK_WORDS = 2048;

// range(0): the fastest kernel allowed (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512).
void BM_ConvertBlock(benchmark::State& state) {
    const MixKernel best = mix_span_kernel();
    const auto kernel = static_cast<MixKernel>(state.range(0));
    if (kernel > best) {
        state.SkipWithError("this machine lacks the kernel");
        return;
    }
    mix_span_limit_kernel(kernel);
    std::mt19937 rng(3);
    std::normal_distribution<double> loud(0.0, 16320.0 * 12000);
    std::vector<int32_t> mix(BLOCK_WORDS);
    for (int32_t& w : mix) w = static_cast<int32_t>(loud(rng));
    std::vector<int16_t> out(BLOCK_WORDS);
    for (auto _ : state) {
        uint32_t left = 0, right = 0;
        out_convert_words(mix.data(), out.data(), BLOCK_WORDS, 32768, left, right);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
        benchmark::ClobberMemory();
    }
    mix_span_limit_kernel(best);
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCK_WORDS);
}
BENCHMARK(BM_ConvertBlock)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

} // namespace

BENCHMARK_MAIN();
