// The pitch powers of two are the player's only floating-point arithmetic, and they come from the
// platform's pow. Over every input that can give a step below the clamps (and far beyond), the
// steps and Amiga periods must be the Linux build's, bit for bit: PITCH_DIGEST is that build's
// digest of them. The C runtime's pow differs from glibc's by an ulp for some of these inputs;
// none of those differences survives the rounding to whole hertz and periods.
#include "player/engine/channel.h"
#include "player/engine/mixer.h"
#include "player/engine/play_state.h"
#include "player/engine/voice.h"
#include "player/song/module.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vex {
namespace {

constexpr uint64_t PITCH_DIGEST = 0x8a6b47d485330e0aull;
constexpr int32_t EXPONENT_RANGE = 1 << 17; // 4608 - period + period_delta, both directions
constexpr int32_t LARGE_PERIOD = 1 << 20;

struct Digest {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a, 64 bits
    void add(uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            h ^= (word >> (8 * i)) & 0xFF;
            h *= 0x100000001b3ull;
        }
    }
};

TEST(Pitch, StepsAndAmigaPeriodsMatchTheLinuxBuild) {
    MixerVoice voices[2]{};
    MusicChannel channel{};
    Instrument instrument{};
    Module module{};
    module.channel_count = 1;
    module.flags = FLAG_LINEAR_FREQUENCIES;
    PlayState play{};
    play.module = &module;
    play.voices = voices;
    play.channels = &channel;
    play.rate = 48000;
    channel.voice = &voices[0];

    Digest d;
    // A large period keeps period + period_delta positive, so every exponent reaches pow.
    for (int32_t e = -EXPONENT_RANGE; e <= EXPONENT_RANGE; ++e) {
        channel.period = LARGE_PERIOD;
        channel.period_delta = e - 4608 + LARGE_PERIOD;
        channel.flags = 0;
        voice_update(play, channel, SILENT_SAMPLE, instrument);
        d.add(channel.voice->step_integer);
        d.add(channel.voice->step_fraction);
    }
    // Notes with relative note (-128..222), raised by an arpeggio on the stored byte (..270).
    for (int32_t n = -128; n <= 270; ++n)
        for (int32_t finetune = -128; finetune <= 127; ++finetune)
            d.add(static_cast<uint32_t>(voice_amiga_period(n, finetune)));
    EXPECT_EQ(d.h, PITCH_DIGEST) << std::hex << "digest " << d.h;
}

} // namespace
} // namespace vex
