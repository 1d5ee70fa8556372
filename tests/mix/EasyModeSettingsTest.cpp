/*
 * Checks the small text that stores the easy mode's preset name and master volume. The formatter
 * is held to exact bytes, its output is then parsed back, and a table of hand-written texts fixes
 * what the parser makes of damaged or unusual input. None of those texts is rejected: a missing
 * element leaves an empty name or a volume of 10.
 */
#include "EasyModeSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EasyModeSettingsTest, WritesTheseExactBytesWithNoLineFeedAtTheEnd)
{
    EXPECT_EQ(FormatEasyModeSettings(wxS("Quiet Office"), 6),
              "<?xml version=\"1.0\"?>\n"
              "<HushwellEasyModeSettings version=\"1.0\">\n"
              "\t<preset>Quiet Office</preset>\n"
              "\t<masterVolume>6</masterVolume>\n"
              "</HushwellEasyModeSettings>");
}

// The name with "&" and "<" must come back unchanged, so formatter and parser have to agree on how
// markup characters are stored. An empty name still counts as a name: hasPresetName is true,
// unlike in a text without the element.
TEST(EasyModeSettingsTest, WrittenNamesAndVolumesReadBack)
{
    const struct {
        const char* name; // UTF-8
        int volume;
    } cases[] = {
        {"Rain", 0},
        {"(No selected Preset!)", 9},
        {"Caf\xC3\xA9 & <Bar>", 5},
        {"", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EasyModeSettingsText read =
            ParseEasyModeSettings(FormatEasyModeSettings(wxString::FromUTF8(c.name), c.volume));
        EXPECT_TRUE(read.hasPresetName);
        EXPECT_EQ(read.presetName, wxString::FromUTF8(c.name));
        EXPECT_EQ(read.masterVolume, c.volume);
    }
}

// Takes text rather than a number, so that rows can hold "loud", an empty value or more digits
// than an int has room for.
std::string Volume(const std::string& value)
{
    return "<masterVolume>" + value + "</masterVolume>";
}

// The master volume's value rules and where its search starts, in one table.
struct ParseCase {
    const char* label;
    std::string text;
    // Tells a name that was found from one that was not; in the rows where it is false the parsed
    // name must be empty.
    bool hasName;
    const char* name;
    int volume;
};

// Volumes outside 0..10 become 10 and are not moved to the nearest end, so -1 gives 10 and not 0.
// The start of the search matters as much: with the volume 3 placed before a complete name, the
// search begins after </preset>, finds nothing and gives 10.
const ParseCase parseCases[] = {
    {"0 is kept", "<preset>Rain</preset>" + Volume("0"), true, "Rain", 0},
    {"9 is kept", "<preset>Rain</preset>" + Volume("9"), true, "Rain", 9},
    {"10 gives 10", "<preset>Rain</preset>" + Volume("10"), true, "Rain", 10},
    {"11 gives 10", "<preset>Rain</preset>" + Volume("11"), true, "Rain", 10},
    {"-1 gives 10", "<preset>Rain</preset>" + Volume("-1"), true, "Rain", 10},
    {"far beyond the 32-bit range gives 10", "<preset>Rain</preset>" + Volume("99999999999"), true, "Rain", 10},
    {"no digits give 0", "<preset>Rain</preset>" + Volume("loud"), true, "Rain", 0},
    {"empty gives 0", "<preset>Rain</preset>" + Volume(""), true, "Rain", 0},
    {"read like atoi", "<preset>Rain</preset>" + Volume(" +4 dB"), true, "Rain", 4},
    {"no master volume gives 10", "<preset>Rain</preset>", true, "Rain", 10},
    {"an unterminated master volume gives 10", "<preset>Rain</preset><masterVolume>3", true, "Rain", 10},
    {"empty text", "", false, "", 10},
    {"no preset element: searched from the start", Volume("3"), false, "", 3},
    {"a complete name: searched after </preset>", Volume("3") + "<preset>Rain</preset>", true, "Rain", 10},
    {"a complete name: found after it", Volume("3") + "<preset>Rain</preset>" + Volume("4"), true, "Rain", 4},
    {"an unclosed name: searched after <preset>", "<preset>Rain" + Volume("4"), false, "", 4},
    {"an unclosed name: nothing before it counts", Volume("4") + "<preset>Rain", false, "", 10},
    {"the name is taken byte for byte", "<preset> Rain\t</preset>", true, " Rain\t", 10},
    {"bytes that are not UTF-8 read as Latin-1", "<preset>\xE9t\xE9</preset>", true, "\xC3\xA9t\xC3\xA9", 10},
    {"root and declaration are not looked at", "junk<preset>Rain</preset>junk" + Volume("2"), true, "Rain", 2},
};

TEST(EasyModeSettingsTest, ParseTable)
{
    for (const ParseCase& c : parseCases) {
        SCOPED_TRACE(c.label);
        const EasyModeSettingsText read = ParseEasyModeSettings(c.text);
        EXPECT_EQ(read.hasPresetName, c.hasName);
        // The table holds the expected name as UTF-8 even where the input is Latin-1: the input
        // byte E9 is expected as C3 A9.
        EXPECT_EQ(read.presetName, wxString::FromUTF8(c.name));
        EXPECT_EQ(read.masterVolume, c.volume);
    }
}

} // namespace
