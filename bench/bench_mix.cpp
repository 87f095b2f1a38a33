// mix_voice_array on 8, 16 and 32 audible voices: time per voice and output frame.
#include "player/engine/mixer.h"
#include "player/song/module.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace vex;

constexpr uint32_t SAMPLE_FRAMES = 20000;

// A looped 16-bit sample laid out as the loader leaves it.
struct LoopedSample {
    std::vector<uint64_t> block;
    Sample* sample;
    LoopedSample() : block((sizeof(Sample) + (SAMPLE_FRAMES + 3) * 2 + 7) / 8) {
        sample = reinterpret_cast<Sample*>(block.data());
        sample->length = SAMPLE_FRAMES;
        sample->loop_start = 1000;
        sample->loop_length = SAMPLE_FRAMES - 1000;
        sample->loop_type = LOOP_FORWARD;
        uint32_t seed = 1;
        for (uint32_t i = 0; i < SAMPLE_FRAMES; ++i) {
            seed = seed * 1664525u + 1013904223u;
            sample->data[i] = static_cast<int16_t>(seed >> 16);
        }
        sample->data[SAMPLE_FRAMES] = sample->data[sample->loop_start];
    }
};

void BM_MixVoices(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    LoopedSample s;
    std::vector<MixerVoice> voices(count);
    for (uint32_t i = 0; i < count; ++i) {
        MixerVoice& v = voices[i];
        v.sample = s.sample;
        v.step_integer = i % 3;                  // notes from below to above the mixing rate
        v.step_fraction = 0x2E8BA2E8u * (i + 1); // not a whole number of frames
        v.target_left = v.target_right = 40 + static_cast<int32_t>(i);
        v.current_left = v.target_left * 128;
        v.current_right = v.target_right * 128;
        v.ramp_key = static_cast<uint32_t>(v.target_left) << 16 | v.target_right;
    }
    std::vector<int32_t> out(2 * 1024);
    for (auto _ : state) {
        mix_voice_array(voices.data(), count, out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Seconds per voice and output frame, printed with an SI prefix (5.4n is 5.4 ns).
    state.counters["s_per_voice_frame"] =
        benchmark::Counter(count * 1024.0, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixVoices)->Arg(8)->Arg(16)->Arg(32);

} // namespace

BENCHMARK_MAIN();
