// What a failing test leaves behind for a person to hear or see (a render, a frame), under
// <build>/test-output/; the next run overwrites it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vex::test {

// <build>/test-output/<area>/<name>, its directory created. Characters of name other than
// letters, digits, '.', '-' and '_' become '_', so a case's name makes a portable file name.
std::filesystem::path test_output_path(const std::string& area, const std::string& name);

// 16-bit stereo frames, left then right, as a PCM WAV file. False when it cannot be written.
bool write_wav(const std::filesystem::path& path, const std::vector<int16_t>& interleaved,
               uint32_t frames_per_second);

} // namespace vex::test
