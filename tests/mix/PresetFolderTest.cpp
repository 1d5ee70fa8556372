/*
 * Checks which entries of a folder count as presets, how their names are ordered and added to the
 * caller's list, and how the return value tells a folder that cannot be listed from one that is
 * empty.
 */
#include "PresetFolder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace {

TEST(PresetFolderTest, ListsThePlainNotHiddenPresetFilesByBaseName)
{
    ScratchFolder dir;
    // The last path also makes a folder named like a preset, and neither it nor the file inside
    // may be listed. Upper.HWP is left out too: the extension must be in lower case.
    for (const char* file : {"Rain.hwp", "My.Mix.hwp", "Caf\xC3\xA9 am Meer.hwp", ".Hidden.hwp", "Notes.txt",
                             "Rain.hwp.bak", "Upper.HWP", "Sub.hwp/Inside.hwp"}) {
        const wxString path = dir / wxString::FromUTF8(file);
        ASSERT_TRUE(wxFileName::Mkdir(wxPathOnly(path), 0700, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(WriteTextFile(path, "x"));
    }
    // Both targets are relative to the link's folder. A link counts when it leads to a plain file
    // and is dropped when it leads nowhere.
    ASSERT_EQ(symlink("Rain.hwp", (dir / "Linked.hwp").utf8_str()), 0);
    ASSERT_EQ(symlink("Nowhere.hwp", (dir / "Dangling.hwp").utf8_str()), 0);
    ASSERT_EQ(mkfifo((dir / "Pipe.hwp").utf8_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "Folder.hwp").utf8_str(), 0700), 0);

    // The list is added to, not cleared: "kept" stays in front, and only the new names behind it
    // are sorted.
    std::vector<wxString> names = {wxS("kept")};
    ASSERT_TRUE(ListPresetFileNames(dir.Path() + "/", names));
    const std::vector<wxString> expected = {wxS("kept"), wxString::FromUTF8("Caf\xC3\xA9 am Meer"), wxS("Linked"),
                                            wxS("My.Mix"), wxS("Rain")};
    EXPECT_EQ(names, expected);
}

TEST(PresetFolderTest, AFolderThatCannotBeListedGivesFalse)
{
    ScratchFolder dir;
    std::vector<wxString> names;
    EXPECT_FALSE(ListPresetFileNames(dir / "missing", names));
    ASSERT_TRUE(WriteTextFile(dir / "file", "x"));
    EXPECT_FALSE(ListPresetFileNames(dir / "file", names));
    EXPECT_TRUE(names.empty());
    // An empty folder can be listed; it simply holds nothing.
    EXPECT_TRUE(ListPresetFileNames(dir.Path(), names));
    EXPECT_TRUE(names.empty());
}

} // namespace
