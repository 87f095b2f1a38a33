// mix_voice_array on 8, 16 and 32 audible voices with each mixing kernel: time per voice and
// output frame, into a cleared block as the block renderer mixes (a block left to grow would reach
// the int32 limits and time the saturating adds instead). Then 8 voices at one step each, per
// kernel, over the steps songs use. Beside them the floor that memory sets: the same voices' two
// sample frames read per output frame and their sum written, nothing else. With 8 voices the sums
// cannot reach the int32 limits; 16 and 32 voices of these gains can, and take the saturating adds.
#include "player/engine/mixer.h"
#include "player/engine/mixer_span.h"
#include "player/song/module.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace vex;

constexpr uint32_t SAMPLE_FRAMES = 20000;

// A looped 16-bit sample laid out as the loader leaves it.
struct LoopedSample {
    std::vector<uint64_t> block;
    Sample* sample;
    LoopedSample()
        : block((sizeof(Sample) +
                 (SAMPLE_FRAMES + SAMPLE_SPARE_FRAMES + SAMPLE_LOAD_SLACK_FRAMES) * 2 + 7) /
                8) {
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

std::vector<MixerVoice> audible_voices(const LoopedSample& s, uint32_t count) {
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
    return voices;
}

void set_counter(benchmark::State& state, uint32_t count) {
    // Seconds per voice and output frame, printed with an SI prefix (5.4n is 5.4 ns).
    state.counters["s_per_voice_frame"] =
        benchmark::Counter(count * 1024.0, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

// Times the voices mixed into a cleared 1024-frame block with the fastest kernel allowed
// range(1) (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512), or skips where the machine lacks it.
void time_mix(benchmark::State& state, std::vector<MixerVoice>& voices) {
    const MixKernel best = mix_span_kernel();
    const auto kernel = static_cast<MixKernel>(state.range(1));
    if (kernel > best) {
        state.SkipWithError("this machine lacks the kernel");
        return;
    }
    mix_span_limit_kernel(kernel);
    const auto count = static_cast<uint32_t>(voices.size());
    std::vector<int32_t> out(2 * 1024);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0);
        mix_voice_array(voices.data(), count, out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    mix_span_limit_kernel(best);
    set_counter(state, count);
}

// range(0) voices.
void BM_MixVoices(benchmark::State& state) {
    LoopedSample s;
    std::vector<MixerVoice> voices = audible_voices(s, static_cast<uint32_t>(state.range(0)));
    time_mix(state, voices);
}
BENCHMARK(BM_MixVoices)->ArgsProduct({{8, 16, 32}, {0, 1, 2, 3}});

// 8 voices at the step range(0) / 100 frames per output frame, with the kernel range(1); their
// fractions differ so that the frames they read do. range(2) 0: gains that are
// whole multiples of 128, as a voice has between ramps (the kernels' steady case); 1: gains 37
// short of one, as after a ramp cut short by the next, which take the full gain arithmetic.
void BM_MixStep(benchmark::State& state) {
    LoopedSample s;
    std::vector<MixerVoice> voices = audible_voices(s, 8);
    const uint64_t step = (static_cast<uint64_t>(state.range(0)) << 32) / 100 + 0x1234567;
    for (MixerVoice& v : voices) {
        v.step_integer = static_cast<uint32_t>(step >> 32);
        v.step_fraction = static_cast<uint32_t>(step);
        v.position = s.sample->loop_start + 997 * static_cast<uint32_t>(&v - voices.data());
        // (target x 128 - current) >> 7 is 0 either way: no ramp starts.
        if (state.range(2) != 0) v.current_left -= 37, v.current_right -= 37;
    }
    time_mix(state, voices);
}
BENCHMARK(BM_MixStep)->ArgsProduct({{20, 50, 100, 150, 200, 250, 300}, {0, 1, 2, 3}, {0, 1}});

// The memory floor: per voice and frame, data[position] and data[position + 1] read and their
// sum added to both words of the frame, at the same positions as above.
void BM_ReadAndSum(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    LoopedSample s;
    std::vector<MixerVoice> voices = audible_voices(s, count);
    std::vector<uint64_t> positions(count, 0);
    std::vector<int32_t> out(2 * 1024);
    const uint64_t loop_start = uint64_t{s.sample->loop_start} << 32;
    const uint64_t loop_length = uint64_t{s.sample->loop_length} << 32;
    for (auto _ : state) {
        for (uint32_t i = 0; i < count; ++i) {
            const int16_t* data = s.sample->data;
            const uint64_t step = uint64_t{voices[i].step_integer} << 32 | voices[i].step_fraction;
            uint64_t p = positions[i];
            for (uint32_t f = 0; f < 1024; ++f) {
                const int32_t sum = data[p >> 32] + data[(p >> 32) + 1];
                out[2 * f] += sum;
                out[2 * f + 1] += sum;
                p += step;
            }
            // Kept inside the loop, outside the frame loop, far enough from the sample's end that
            // the next 1024 frames read inside it (the mixer's spans stop at the loop end).
            const uint64_t room = loop_length - 1025 * step;
            positions[i] = p < loop_start + room ? p : loop_start + (p - loop_start) % room;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_counter(state, count);
}
BENCHMARK(BM_ReadAndSum)->Arg(8)->Arg(16)->Arg(32);

} // namespace

BENCHMARK_MAIN();
