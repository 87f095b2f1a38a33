// The output thread (output_thread.cpp).
#pragma once

namespace vex {

// The output thread's body: polls the device and renders each block it has finished with; at
// the end of a no-loop song it closes the device and returns.
void out_thread_main();

} // namespace vex
