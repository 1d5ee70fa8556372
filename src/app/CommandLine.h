#pragma once
// What a start of `hushwell` was asked to do, read from its arguments before the
// toolkit or the instance lock is touched: --help and --version answer without a
// display and without reaching a running Hushwell. No GUI code.

#include <string>

struct StartOptions {
    enum class Action {
        Run,      // start, or hand the running instance this start's request
        Help,     // print the usage on standard output, exit 0
        Version,  // print the version on standard output, exit 0
        Refused,  // an unknown option or argument: usage on standard error, exit 2
    };
    Action action = Action::Run;
    bool hidden = false;   // --hidden: start without showing the window
    bool show = false;     // --show: show the window, of this start or of the running one
    std::string refused;   // the argument that was not understood
};

StartOptions ParseStartOptions(int argc, const char* const* argv);

// The request a start hands to an instance that already runs: "ToggleSound" without
// arguments, "Show" for --show, and nothing (empty) for --hidden, whose start at
// login must not change a Hushwell the user already runs.
std::string RequestForRunningInstance(const StartOptions& options);

// The usage text, ending in a newline.
std::string StartUsage(const std::string& programName);
