#pragma once

#include <thread>

namespace vex {

// Raises the output thread to the highest priority the platform grants; silently keeps the
// default where it grants nothing more.
void out_raise_priority(std::thread& thread);

} // namespace vex
