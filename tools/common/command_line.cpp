/*
 * Turns argv into recorded options and operands by way of getopt_long. The constructors keep the
 * option table, from which parse builds getopt's short and long forms; it returns an exit code
 * when the program should end, else nothing. Afterwards whole and number convert the text of a
 * recorded option, and they report a bad value through the same usage_error as parse.
 */
#include "tools/common/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef VEX_VERSION
#define VEX_VERSION "unknown"
#endif

namespace vex::cli {

const char EXIT_CODES_HELP[] = "exit codes: 0 done, 1 failed (an input that cannot be read or "
                               "used, an output that\n"
                               "cannot be written), 2 a wrong command line; ended by a signal, "
                               "128 + its number\n";

namespace {

constexpr int KEY_HELP = 'h';
constexpr int KEY_VERSION = 'V';

// Looks at the first character alone, which is enough to refuse an empty text, a sign or a leading
// space.
bool is_decimal(const char* text) {
    return *text >= '0' && *text <= '9';
}

} // namespace

CommandLine::CommandLine(const char* program, const char* usage,
                         std::initializer_list<Option> options)
    : program_(program), usage_(usage), options_(options) {
    // Parse handles these two keys before it searches the table, so a program's own option with
    // key 'h' or 'V' would never be recorded.
    options_.push_back({"help", KEY_HELP, false});
    options_.push_back({"version", KEY_VERSION, false});
}

CommandLine::CommandLine(const char* program, std::string (*make_usage)(),
                         std::initializer_list<Option> options)
    : CommandLine(program, "", options) {
    // The text is built only when help is asked for; the empty usage passed above is then not
    // used.
    make_usage_ = make_usage;
}

std::optional<int> CommandLine::parse(int argc, char** argv) {
    std::string shorts = ":"; // a missing value returns ':', and getopt itself prints nothing
    std::vector<option> longs;
    for (const Option& o : options_) {
        longs.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr, o.key});
        // A key from 256 up does not fit a character, so such an option has a long form only.
        if (o.key < 256) {
            shorts += static_cast<char>(o.key);
            if (o.takes_value) shorts += ':';
        }
    }
    // getopt_long finds the end of the table by this all-zero entry.
    longs.push_back({nullptr, 0, nullptr, 0});
    auto name_of = [&](int key) -> const char* {
        for (const Option& o : options_)
            if (o.key == key) return o.name;
        return "";
    };

    given_.clear();
    operands_.clear();
    opterr = 0;
    optind = 0; // a fresh scan, also when a program parses twice
    int c;
    while ((c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1) {
        const char* arg = argv[optind - 1];
        const bool long_form = arg[0] == '-' && arg[1] == '-';
        if (c == ':') {
            return usage_error(long_form ? std::string("--") + name_of(optopt) + " needs a value"
                                         : std::string("-") + char(optopt) + " needs a value");
        }
        if (c == '?') {
            // getopt leaves the option's key in optopt when a long option got a value it does not
            // take, as in --help=x, and 0 when the long name is unknown or ambiguous.
            if (optopt != 0 && long_form)
                return usage_error(std::string("--") + name_of(optopt) + " takes no value");
            if (optopt != 0) return usage_error(std::string("unknown option -") + char(optopt));
            std::string word = arg;
            if (const size_t eq = word.find('='); eq != std::string::npos) word.resize(eq);
            std::string matches;
            for (const Option& o : options_)
                if (long_form && std::string(o.name).starts_with(word.substr(2)))
                    matches += std::string(matches.empty() ? "" : ", ") + "--" + o.name;
            // A comma means at least two names begin with the word: --st would match both --stats
            // and --step.
            if (matches.find(',') != std::string::npos)
                return usage_error("ambiguous option " + word + " (" + matches + ")");
            return usage_error("unknown option " + word);
        }
        if (c == KEY_HELP) {
            std::fputs(make_usage_ ? make_usage_().c_str() : usage_, stdout);
            // Flushing here makes a failed write, such as to a full disk, show in the exit code.
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_OK : EXIT_FAILED;
        }
        if (c == KEY_VERSION) {
            print_version(program_);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_OK : EXIT_FAILED;
        }
        for (const Option& o : options_) {
            if (o.key != c) continue;
            // Repeated options each get an entry, in command-line order; the value points into
            // argv.
            given_.push_back({c, o.name, o.takes_value ? optarg : nullptr});
            break;
        }
    }
    for (int i = optind; i < argc; ++i) operands_.push_back(argv[i]);
    return std::nullopt;
}

int CommandLine::usage_error(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program_,
                 message.c_str(), program_);
    return EXIT_USAGE;
}

bool CommandLine::whole(const Given& g, uint64_t min, uint64_t max, uint64_t& value) const {
    const char* text = g.value ? g.value : "";
    char* end = nullptr;
    errno = 0;
    // strtoull would accept "-1" and wrap it to a huge number, hence the digit test first.
    // Overflow shows in errno, and trailing text as in "12x" in end, which is read only after a
    // conversion.
    const unsigned long long v = is_decimal(text) ? std::strtoull(text, &end, 10) : 0;
    if (!is_decimal(text) || errno != 0 || *end != '\0' || v < min || v > max) {
        usage_error("--" + std::string(g.name) + " wants a whole number from " +
                    std::to_string(min) + " to " + std::to_string(max) + ", not '" + text + "'");
        return false;
    }
    value = v;
    return true;
}

bool CommandLine::number(const Given& g, double min, double max, double& value) const {
    const char* text = g.value ? g.value : "";
    char* end = nullptr;
    const double v = *text ? std::strtod(text, &end) : NAN;
    // The lower bound is excluded and the upper included: with 0 and 8, "0" is refused and "8"
    // accepted. isfinite refuses the "inf" and "nan" that strtod understands.
    if (!*text || *end != '\0' || !std::isfinite(v) || !(v > min) || v > max) {
        char range[64];
        std::snprintf(range, sizeof range, "above %g and at most %g", min, max);
        usage_error("--" + std::string(g.name) + " wants a number " + range + ", not '" + text +
                    "'");
        return false;
    }
    value = v;
    return true;
}

void print_version(const char* program) {
    std::printf("%s (Vexomarin) %s\n", program, VEX_VERSION);
}

} // namespace vex::cli
