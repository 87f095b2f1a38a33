// The little terminal control xmtool needs: whether a stream is a terminal, and for `play` single
// key presses without echo, restored on exit, also when a signal ends it. One implementation per
// platform (terminal_posix.cpp, terminal_win32.cpp).
#pragma once

#include <cstdio>

namespace vex::xmtool {

bool term_is_terminal(FILE* stream);
// The size of the terminal standard output writes to; false when it is none or says nothing.
bool term_size(int& columns, int& rows);
// Switches standard input to unbuffered keys without echo, when it is a terminal, until
// term_keys_end: also across a stop (Ctrl-Z) and a return to the foreground (fg), which give the
// shell its own modes meanwhile.
void term_keys_begin();
void term_keys_end();
// Whether the terminal was resized, or the program continued after a stop, since the last call:
// what was drawn may be gone or misplaced.
bool term_redraw_due();
// The next key pressed, or -1 when none is waiting. Never blocks.
int term_read_key();

// Hands the signals that would end the program at once to handler instead, so that it can stop
// and give the terminal back first: Ctrl-C and a kill (SIGINT, SIGTERM); on POSIX also the
// terminal closed (SIGHUP), the reader of its output gone (SIGPIPE) and Ctrl-\ (SIGQUIT). A
// signal the program was started ignoring stays ignored.
void term_catch_ending_signals(void (*handler)(int));
// Ends the program by the signal caught, as it would have ended without the handler (a shell
// reports 128 + its number); where a platform cannot do that, returns that number as the exit
// code to end with.
int term_end_by_signal(int signal);

} // namespace vex::xmtool
