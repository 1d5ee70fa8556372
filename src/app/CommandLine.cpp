/*
 * Reads the arguments in one pass into a StartOptions, from which the request for a running
 * instance is then chosen. --help ends the pass at once; otherwise the options gather up to the
 * last argument.
 */
#include "CommandLine.h"

StartOptions ParseStartOptions(int argc, const char* const* argv)
{
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty argument, which matches no option and is refused.
        const std::string argument = argv[i] ? argv[i] : "";
        if (argument == "--help" || argument == "-h") {
            // Help wins over whatever else was given.
            StartOptions help;
            help.action = StartOptions::Action::Help;
            return help;
        }
        if (argument == "--version") {
            options.action = StartOptions::Action::Version;
        } else if (argument == "--hidden") {
            options.hidden = true;
        } else if (argument == "--show") {
            options.show = true;
        } else if (options.action != StartOptions::Action::Refused) {
            // The first argument not understood is the one kept: "a b" reports "a". A later
            // --version still replaces the refusal.
            options.action = StartOptions::Action::Refused;
            options.refused = argument;
        }
    }
    // --show and --hidden contradict each other; the explicit request to see the
    // window wins.
    if (options.show)
        options.hidden = false;
    return options;
}

std::string RequestForRunningInstance(const StartOptions& options)
{
    if (options.show)
        return "Show";
    if (options.hidden)
        return {};
    // Both words must match IpcProtocol::WordOf letter for letter: OnInit parses them back, and
    // one that names no request is not sent, yet the start exits with 0.
    return "ToggleSound";
}

std::string StartUsage(const std::string& programName)
{
    return "Usage: " + programName + " [--show | --hidden]\n"
           "Plays a continuous background mix of looping sounds.\n"
           "Started while Hushwell runs, it toggles the running one's sound (play/pause).\n"
           "\n"
           "  --show     show the window (of the running Hushwell, when one runs)\n"
           "  --hidden   start in the notification area, playing the remembered preset;\n"
           "             does nothing when Hushwell already runs\n"
           "  --version  print the version and exit\n"
           "  -h, --help print this help and exit\n";
}
