// A program run on a pseudo-terminal of the test's own (80 columns, 24 rows), as a user at a
// terminal runs it: the test types into it, reads what it shows and looks at the terminal's
// modes. POSIX only.
#pragma once

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace vex::test {

struct OnTerminal {
    pid_t pid = -1;
    int master = -1;
    termios before{}; // the terminal's modes as the program found them
    std::string output;

    // Starts argv[0] (a path, or a name looked up in PATH) with `env` ("NAME=value") added to
    // this environment; sound goes to SDL's dummy driver unless env says otherwise. No core file is
    // written (SIGQUIT would).
    bool start(const std::vector<std::string>& argv,
               const std::vector<std::string>& env = {"SDL_AUDIODRIVER=dummy"});
    // Reads what the program writes for `ms`, or until `text` appears in it.
    bool read_for(int ms, const std::string& text = "");
    // The wait status once the program has ended, -1 when it did not end within timeout_ms.
    int wait_end(int timeout_ms = 5000);
    ~OnTerminal();
};

} // namespace vex::test
