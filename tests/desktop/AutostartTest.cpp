// The autostart entry: written where the desktop looks at login, starting Hushwell
// hidden by a path the desktop's launcher reads back exactly, and removed again.

#include "Autostart.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

namespace {

// Two layers of escaping stack up. Inside the quotes a double quote, backtick, dollar or backslash
// takes a backslash, then each backslash is doubled because the entry's value is itself an escaped
// string. So /a$b becomes /a\\$b and a single backslash becomes four. A percent sign is doubled
// because a lone one starts a field code.
TEST(AutostartTest, ExecArgumentsAreQuotedAsDesktopEntriesAsk)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/hushwell", "\"/usr/bin/hushwell\""},
        {"/opt/my apps/hushwell", "\"/opt/my apps/hushwell\""},
        {"/a\"b", "\"/a\\\\\"b\""},
        {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/100%/hushwell", "\"/100%%/hushwell\""},
    };
    for (const auto& [argument, quoted] : cases)
        EXPECT_EQ(QuoteExecArgument(argument), quoted) << argument;
}

TEST(AutostartTest, TheEntryIsWrittenToTheUsersAutostartFolderAndRemoved)
{
    TempHome home;
    const wxString expected = home.ConfigHome() + wxS("/autostart/org.hushwell.Hushwell.desktop");
    EXPECT_EQ(wxString::FromUTF8(AutostartEntryPath()), expected);
    EXPECT_FALSE(IsAutostartEnabled());
    EXPECT_TRUE(SetAutostart(false, "/usr/bin/hushwell")) << "nothing to remove is no failure";

    std::string reason;
    ASSERT_TRUE(SetAutostart(true, "/opt/my apps/hushwell", &reason)) << reason;
    EXPECT_TRUE(IsAutostartEnabled());
    const std::string text = ReadTextFile(expected).value_or("");
    // The newlines at both ends pin the whole line: the path is quoted alone, and --hidden stays
    // outside as a separate argument.
    EXPECT_NE(text.find("\nExec=\"/opt/my apps/hushwell\" --hidden\n"), std::string::npos) << text;
    // rfind from position 0 can match only at the start, so the group header must open the file.
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;

    ASSERT_TRUE(SetAutostart(false, "/opt/my apps/hushwell", &reason)) << reason;
    EXPECT_FALSE(IsAutostartEnabled());
    EXPECT_FALSE(wxFileName::FileExists(expected));
}

TEST(AutostartTest, AFolderThatCannotBeMadeIsAFailureWithItsReason)
{
    TempHome home;
    // A file where the config folder should be.
    ASSERT_TRUE(WriteTextFile(home.ConfigHome(), "not a folder"));
    std::string reason;
    EXPECT_FALSE(SetAutostart(true, "/usr/bin/hushwell", &reason));
    EXPECT_FALSE(reason.empty());
    // A failed attempt must not leave autostart reported as enabled.
    EXPECT_FALSE(IsAutostartEnabled());
}

} // namespace
