// The factory presets as Hushwell itself reads them: every preset file shipped in
// content/Presets reads, is a factory preset laid out exactly as Hushwell writes presets,
// keeps its volumes on the sliders' scale, selects something, and names only entries
// that the factory content's cluster folders offer.

#include "ContentScan.h"
#include "Preset.h"
#include "PresetFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Indexed by cluster id, so the order must follow the ids. These are folder names; the preset
// file's own element for the last one is SoundEffects, without the underscore.
const char* const clusterFolders[clusterCount] = {"Voices", "Music", "Sound_Effects"};

using EntryNames = std::set<std::string>;

// Collects for each cluster the names its folder offers, in the form presets use: no extension,
// and "_playlist_" in front of playlists. A preset's name can then be looked up directly, and
// files that share an entry name count once.
std::vector<EntryNames> ContentEntryNames(const std::string& contentDir)
{
    std::vector<EntryNames> names(clusterCount);
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        for (const ContentEntry& entry : ListContentFolder(contentDir + "/" + clusterFolders[cluster] + "/"))
            names[cluster].insert(entry.name);
    }
    return names;
}

// What is wrong with one factory preset file; empty when nothing is.
std::vector<std::string> Problems(const wxString& file, const std::vector<EntryNames>& entries)
{
    // A file that does not read is reported with this one problem, since the checks below need the
    // values it would have given.
    CPreset preset;
    if (!preset.Read(file))
        return {"does not read as a preset"};
    std::vector<std::string> problems;
    if (!preset.isFactoryPreset)
        problems.push_back("is not marked as a factory preset");
    // Hushwell writes every preset as a custom one; a factory preset differs only there.
    std::string layout = preset.Text();
    // This text must occur in what Text() returns, whatever the record's own flag says. If the
    // writer's wording changes, find gives npos and replace throws, so the two have to be changed
    // together.
    const std::string custom = "isFactoryPreset=\"false\"";
    layout.replace(layout.find(custom), custom.size(), "isFactoryPreset=\"true\"");
    // A file that cannot be read here counts as empty text and is therefore reported as a layout
    // problem.
    if (ReadTextFile(file).value_or("") != layout)
        problems.push_back("is not laid out exactly as Hushwell writes presets");
    // Set by a name even when no folder holds it, so an unknown name is reported once and not also
    // as a preset that selects nothing.
    bool selects = false;
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        const CPresetCluster& part = *preset.Cluster(cluster);
        if (part.volume < 0 || part.volume > 10)
            problems.push_back(std::string(clusterFolders[cluster]) + " volume " + std::to_string(part.volume) +
                               " is outside 0..10");
        for (const wxString& name : part.fileNames) {
            selects = true;
            // The lookup stays within the preset's own cluster: a sound that exists only in the
            // Music folder is a problem when Voices names it.
            if (!entries[cluster].count(NameToBytes(name)))
                problems.push_back(std::string(clusterFolders[cluster]) + "/ holds nothing named '" +
                                   NameToBytes(name) + "'");
        }
    }
    if (!selects)
        problems.push_back("selects no sound at all");
    return problems;
}

TEST(FactoryPresetsTest, EveryShippedPresetReadsAndNamesOnlyShippedSounds)
{
    const std::string content = HUSHWELL_CONTENT_DIR;
    std::vector<wxString> names;
    ASSERT_TRUE(ListPresetFileNames(wxString::FromUTF8(content + "/Presets"), names));
    // Without this check an empty folder would pass, as the loop below would have nothing to look
    // at.
    ASSERT_FALSE(names.empty()) << "no factory presets in " << content << "/Presets";
    const std::vector<EntryNames> entries = ContentEntryNames(content);
    for (const wxString& name : names) {
        const wxString file = wxString::FromUTF8(content + "/Presets/") + name + ".hwp";
        // ADD_FAILURE does not stop the test, so one run reports every problem of every preset.
        for (const std::string& problem : Problems(file, entries))
            ADD_FAILURE() << name << ": " << problem;
    }
}

// The same check on a small content tree: each fault it exists for is caught.
TEST(FactoryPresetsTest, TheCheckCatchesEachFault)
{
    // Apart from the factory flag this must be byte for byte what the writer produces, tabs and
    // last line feed included, because the first case expects no problem at all.
    const std::string good = "<?xml version=\"1.0\"?>\n<HushwellPreset isFactoryPreset=\"true\" version=\"1.0\">\n"
                             "\t<Voices>\n\t\t<fileName>Cafe</fileName>\n\t\t<volume>7</volume>\n"
                             "\t\t<reverbLevel>10</reverbLevel>\n\t</Voices>\n"
                             "\t<Music>\n\t\t<volume>5</volume>\n\t</Music>\n"
                             "\t<SoundEffects>\n\t\t<fileName>Rain</fileName>\n"
                             "\t\t<fileName>_playlist_Storm</fileName>\n\t\t<volume>3</volume>\n"
                             "\t</SoundEffects>\n</HushwellPreset>\n";
    // Replaces every occurrence and goes on searching behind the inserted text. That matters for
    // line ends: a "\n" at 5 becomes "\r\n" at 5 and 6, and the search resumes at 7. Resuming at 6
    // would find the same line feed again and never finish.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // The problem is a part of the expected message, and other problems may come with it: the
    // custom preset also fails the layout check. In the "nothing selected" case an empty entry is
    // put before each real one, and since an empty entry ends the list, no name is left.
    const struct {
        const char* label;
        std::string text;
        const char* problem; // nullptr: none
    } cases[] = {
        {"a well-formed factory preset", good, nullptr},
        {"a name no folder holds", replaced(">Rain<", ">Thunder<"), "holds nothing named 'Thunder'"},
        {"a playlist named as a sound", replaced("_playlist_Storm", "Storm"), "holds nothing named 'Storm'"},
        {"a custom preset", replaced("\"true\"", "\"false\""), "is not marked as a factory preset"},
        {"an empty volume: unreadable", replaced("<volume>5<", "<volume><"), "does not read as a preset"},
        {"a volume out of range", replaced("<volume>3<", "<volume>12<"), "volume 12 is outside 0..10"},
        {"Windows line ends", replaced("\n", "\r\n"), "is not laid out exactly"},
        {"nothing selected", replaced("<fileName>", "<fileName></fileName><fileName>"), "selects no sound"},
        {"no root element", replaced("<HushwellPreset ", "<Preset "), "does not read as a preset"},
    };
    ScratchFolder tree;
    for (const char* folder : {"Voices", "Music", "Sound_Effects", "Presets"})
        ASSERT_TRUE(wxMkdir(tree / folder));
    // Empty files are enough, as only their names count. Storm is offered only as
    // "_playlist_Storm", and the hidden .Thunder.ogg not at all, which is what the cases naming
    // Storm and Thunder rely on.
    for (const char* file : {"Voices/Cafe.ogg", "Sound_Effects/Rain.ogg", "Sound_Effects/Storm.m3u",
                             "Sound_Effects/.Thunder.ogg"})
        ASSERT_TRUE(WriteTextFile(tree / file, ""));
    // Taken once, before the loop, because the cases change only the preset file and not the
    // sounds.
    const std::vector<EntryNames> entries = ContentEntryNames(std::string(tree.Path().utf8_str()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(WriteTextFile(tree / "Presets/Cafe Mix.hwp", c.text));
        const std::vector<std::string> problems = Problems(tree / "Presets/Cafe Mix.hwp", entries);
        if (!c.problem) {
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(problems.empty()) << problems.front();
            continue;
        }
        // One matching problem is enough; the order of the problems does not matter.
        bool found = false;
        for (const std::string& problem : problems)
            found = found || problem.find(c.problem) != std::string::npos;
        EXPECT_TRUE(found) << "expected '" << c.problem << "' among " << problems.size() << " problem(s)";
    }
}

} // namespace
