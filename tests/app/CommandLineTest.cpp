// What a start of hushwell makes of its arguments, and which request it hands a
// running Hushwell.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Action = StartOptions::Action;

// Each row is parsed as a whole command line, and Run results also go through
// RequestForRunningInstance. The mixed rows fix the precedence: --show beats an earlier --hidden,
// and --help still wins after an unknown --bogus.
TEST(CommandLineTest, EachArgumentMeansOneThing)
{
    struct Case {
        std::vector<const char*> arguments;
        Action action;
        // Compared only when the action is Run; the other rows leave it "". An empty string on a
        // Run row means nothing is asked, as with --hidden alone.
        const char* request;  // to a running Hushwell, for Run
        // The first argument not understood: "--show extra --more" yields "extra", not "--more".
        const char* refused;
    };
    const Case cases[] = {
        {{}, Action::Run, "ToggleSound", ""},
        {{"--show"}, Action::Run, "Show", ""},
        {{"--hidden"}, Action::Run, "", ""},
        {{"--hidden", "--show"}, Action::Run, "Show", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"-h"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"--bogus", "--help"}, Action::Help, "", ""},
        {{"--bogus"}, Action::Refused, "", "--bogus"},
        {{"--show", "extra", "--more"}, Action::Refused, "", "extra"},
        {{"--SHOW"}, Action::Refused, "", "--SHOW"},
        {{"-"}, Action::Refused, "", "-"},
    };
    for (const Case& c : cases) {
        // The program name fills argv[0] as in a real main, so the row {"--show"} is parsed with
        // argc 2.
        std::vector<const char*> argv{"hushwell"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
        const StartOptions options = ParseStartOptions(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(options.action, c.action);
        EXPECT_EQ(options.refused, c.refused);
        if (c.action == Action::Run)
            EXPECT_EQ(RequestForRunningInstance(options), c.request);
    }
}

TEST(CommandLineTest, TheUsageNamesTheProgramAndEveryOption)
{
    const std::string usage = StartUsage("/usr/bin/hushwell");
    // A search with rfind from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(usage.rfind("Usage: /usr/bin/hushwell ", 0), 0u);
    for (const char* option : {"--show", "--hidden", "--version", "--help"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.back(), '\n');
}

} // namespace
