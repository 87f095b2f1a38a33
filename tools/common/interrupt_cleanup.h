// Temporary files that an interrupted program removes on its way out: an output written beside
// its name (output_file.h) would otherwise stay behind as a hidden ".NAME.XXXXXXXX.part" when
// a signal ends the work (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT). The program then ends by the
// same signal, as it would have.
#pragma once

namespace vex::cli {

// Removes path if one of those signals arrives before forget_on_interrupt(path). path must stay
// valid and unchanged until then. A signal the program ignores or handles itself is left alone.
void remove_on_interrupt(const char* path);
void forget_on_interrupt(const char* path);

} // namespace vex::cli
