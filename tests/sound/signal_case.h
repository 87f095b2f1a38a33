// The ways a user ends a program that plays or renders, as test parameters.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace vex::test {

struct SignalCase {
    const char* name;
    int signal; // 0: a Ctrl-C typed on the terminal
};

// Ctrl-C, and the two signals a user sends by hand.
inline const SignalCase ENDING_SIGNALS[] = {{"CtrlC", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};

inline std::string signal_case_name(const ::testing::TestParamInfo<SignalCase>& info) {
    return info.param.name;
}

} // namespace vex::test
