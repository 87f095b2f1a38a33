// One frame of the intro on the headless kit: the clear and intro_frame's drawing (its 16 ms
// sleep returns at once on this kit), at scene clocks that show nothing, a caption, and the whole
// scene with the scroll text across the screen.
#include "intro/assets/assets.h"
#include "intro/intro.h"
#include "kit/headless.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace vex {

unsigned intro_seed() {
    return 4242;
}

namespace {

void set_up_scene() {
    IntroState& s = intro_state;
    s = IntroState{};
    s.screen = kit_window(320, 240, "bench", KIT_SCALE_3X);
    s.ship_sprite = kit_png_decode(asset_ship_png, asset_ship_png + asset_ship_png_bytes);
    s.scroll_x = s.screen->w;
    std::srand(intro_seed());
    for (int i = 0; i < SPARKLE_COUNT; ++i) {
        s.sparkle_x[i] = std::rand() % s.screen->w;
        s.sparkle_y[i] = std::rand() % s.screen->h;
    }
}

void tear_down_scene() {
    kit_free(intro_state.ship_sprite);
    kit_free(intro_state.screen);
    intro_state = IntroState{};
}

constexpr KitColour OPAQUE_BLACK = kit_colour_word(0xFF000000);

// range(0): the scene clock each frame starts from, in tenths.
void BM_IntroFrame(benchmark::State& state) {
    kit_headless_reset();
    set_up_scene();
    const float clock = static_cast<float>(state.range(0)) / 10.0f;
    int frame = 0;
    for (auto _ : state) {
        intro_state.clock = clock;
        // The scroll text enters at the right and crosses the whole screen over the run.
        intro_state.scroll_x = 320 - frame % 3000;
        kit_clear(intro_state.screen, OPAQUE_BLACK);
        intro_frame();
        benchmark::DoNotOptimize(intro_state.screen->pix);
        if (++frame % 4096 == 0) {
            state.PauseTiming();
            kit_headless_reset(); // the kit keeps a record of every sleep
            state.ResumeTiming();
        }
    }
    tear_down_scene();
}
BENCHMARK(BM_IntroFrame)->Arg(0)->Arg(50)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vex

BENCHMARK_MAIN();
