// The command line of every tool, on getopt_long: short and long options, --opt=value, `--` ends
// the options, --help/-h and --version/-V everywhere, and one wording and exit code per mistake.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vex::cli {

// The exit codes of every program; README, the --help texts and the manual pages say the same.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1; // the work failed: an input that cannot be read or used, an output
                               // that cannot be written, no device
constexpr int EXIT_USAGE = 2;  // the command line itself is wrong; nothing was read or written

// One line for every --help text.
extern const char EXIT_CODES_HELP[];

struct Option {
    const char* name; // long name, without the dashes
    int key;          // the short letter, or a value from 256 for a long-only option
    bool takes_value;
};

struct Given {
    int key;
    const char* name;  // the long name, for messages
    const char* value; // null for an option without a value
};

class CommandLine {
  public:
    // program: as messages name it, e.g. "xmtool render"; usage: the whole --help text.
    CommandLine(const char* program, const char* usage, std::initializer_list<Option> options);
    // The same with the text made only when --help asks for it (making it may cost: it may load
    // a library to see what it offers).
    CommandLine(const char* program, std::string (*make_usage)(),
                std::initializer_list<Option> options);

    // Parses argv (argv[0] the program's or the command's name). Returns nothing when the
    // program should go on, else the exit code to end with: 0 after --help or --version, 2 after
    // a mistake (already reported).
    std::optional<int> parse(int argc, char** argv);

    const std::vector<Given>& given() const { return given_; }
    const std::vector<const char*>& operands() const { return operands_; }

    // Reports a mistake in the command line and returns EXIT_USAGE.
    int usage_error(const std::string& message) const;
    // The value of an option as a whole number in [min, max]; reports the mistake when it is not.
    bool whole(const Given& g, uint64_t min, uint64_t max, uint64_t& value) const;
    // The value of an option as a number in (min, max]; reports the mistake when it is not.
    bool number(const Given& g, double min, double max, double& value) const;

    const char* program() const { return program_; }

  private:
    const char* program_;
    const char* usage_;
    std::string (*make_usage_)() = nullptr;
    std::vector<Option> options_;
    std::vector<Given> given_;
    std::vector<const char*> operands_;
};

// Prints "PROGRAM VERSION" for --version.
void print_version(const char* program);

} // namespace vex::cli
