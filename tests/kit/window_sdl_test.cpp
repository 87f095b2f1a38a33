// The SDL backend shares SDL with the player's sound device.
#include "kit/kit.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vex {
namespace {

void silence(void*, Uint8* stream, int len) {
    SDL_memset(stream, 0, size_t(len));
}

TEST(SdlWindow, FreeingTheWindowLeavesTheAudioPlaying) {
    // Drivers asked for by name: no display, no sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The window first: SDL's video start-up writes what its running audio thread reads (a race
    // inside SDL itself, which ThreadSanitizer reports now and then); its end is what is tested.
    Bitmap* window = kit_window(32, 24, "test", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = silence;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    ASSERT_NE(device, 0u) << SDL_GetError();
    SDL_PauseAudioDevice(device, 0);

    kit_present(window);
    kit_free(window);

    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PLAYING);
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace
} // namespace vex
