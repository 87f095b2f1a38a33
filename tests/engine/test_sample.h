// A Sample record with its frames in one block, laid out as the loader leaves it (guard frame at
// the loop end, two spare frames, the load slack), for hand-set mixer and voice fixtures.
#pragma once

#include "player/song/module.h"

#include <cstdint>
#include <vector>

namespace vex::test {

class TestSample {
  public:
    TestSample(std::vector<int16_t> frames, uint8_t loop_type = LOOP_NONE, uint32_t loop_start = 0,
               uint32_t loop_length = 0)
        : block_(
              (sizeof(Sample) +
               (frames.size() + SAMPLE_SPARE_FRAMES + SAMPLE_LOAD_SLACK_FRAMES) * sizeof(int16_t) +
               7) /
              8) {
        Sample& s = get();
        s.length = static_cast<uint32_t>(frames.size());
        s.loop_type = loop_type;
        s.loop_start = loop_type == LOOP_NONE ? 0 : loop_start;
        s.loop_length = loop_type == LOOP_NONE ? s.length : loop_length;
        for (size_t i = 0; i < frames.size(); ++i) s.data[i] = frames[i];
        const uint32_t end = s.loop_start + s.loop_length;
        if (loop_type == LOOP_FORWARD) s.data[end] = s.data[s.loop_start];
        if (loop_type == LOOP_PINGPONG) s.data[end] = s.data[end - 1];
    }
    // A sample of n frames all holding value.
    static TestSample constant(uint32_t n, int16_t value, uint8_t loop_type = LOOP_NONE,
                               uint32_t loop_start = 0, uint32_t loop_length = 0) {
        return TestSample(std::vector<int16_t>(n, value), loop_type, loop_start, loop_length);
    }

    Sample& get() { return *reinterpret_cast<Sample*>(block_.data()); }

  private:
    std::vector<uint64_t> block_; // 8-byte units keep the header aligned
};

} // namespace vex::test
