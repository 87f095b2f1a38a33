// Temporary files that a program ended by a signal removes on its way out: an output written beside
// its name (output_file.h) would otherwise stay behind as a hidden ".NAME.XXXXXXXX.part". Every
// signal whose default is to end the program and that can be caught does it (Ctrl-C, kill, a
// closed terminal or pipe, timers, SIGUSR1, a CPU limit, a crash); the program then ends by the
// same signal, as it would have. A file-size limit is no signal here: a write past it fails as an
// error (take_oversize_as_error).
#pragma once

#include <vector>

namespace vex::cli {

// Removes path if one of those signals arrives before forget_on_interrupt(path). path must stay
// valid and unchanged until then. A signal the program ignores or handles itself is left alone.
void remove_on_interrupt(const char* path);
void forget_on_interrupt(const char* path);

// The signals that come from outside the program's own work (a key, kill, a timer, a limit, the
// reader of a pipe or the terminal gone) and end it unless it handles them; not the faults
// (SIGSEGV, SIGBUS, ...), which a handler must not return from.
std::vector<int> sent_ending_signals();

// A write past the file-size limit (ulimit -f) fails with EFBIG, so that the error names the
// file, instead of ending the program by SIGXFSZ (where the system has it). An ignored or handled
// SIGXFSZ stays as it is.
void take_oversize_as_error();

// Called with each path as remove_on_interrupt takes it (made: true) and as it is forgotten: a
// batch's worker tells its parent, which removes what a worker killed outright left. Null: none.
using TempFileWatcher = void (*)(const char* path, bool made);
void watch_temporary_files(TempFileWatcher watcher);

} // namespace vex::cli
