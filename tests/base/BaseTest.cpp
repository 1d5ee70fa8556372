// The bottom library without a display: finding the application folder, making the
// user's content folders, atomic replacement and the preference store.

#include "AppFolders.h"
#include "Catalogs.h"
#include "AtomicFile.h"
#include "Preferences.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>

namespace {

// An application folder with an executable in it, a folder in PATH, and a scratch
// current directory elsewhere.
class FindApplicationFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wxFileName::Mkdir(root / "app dir/bin", 0755, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxFileName::Mkdir(root / "elsewhere", 0755, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(WriteTextFile(root / "app dir/bin/hushwell-probe", "#!/bin/sh\n"));
        ::chmod((root / "app dir/bin/hushwell-probe").utf8_str(), 0755);
    }
    ScratchFolder root;
};

TEST_F(FindApplicationFolderTest, FindsTheFolderByEveryRoute)
{
    const wxString bin = root / "app dir/bin";
    struct Case {
        const char* what;
        wxString startPath, currentDir, envVar, envValue, path;
        wxString expected;
    };
    const Case cases[] = {
        {"bare name found through PATH", "hushwell-probe", root / "elsewhere", "", "",
         "/nonexistent:" + bin, bin},
        {"relative path", "bin/hushwell-probe", root / "app dir", "", "", "/nonexistent",
         root / "app dir/bin"},
        {"relative path, current directory ending in a separator", "bin/hushwell-probe",
         root / "app dir/", "", "", "/nonexistent", root / "app dir/bin"},
        {"absolute path, even of a file that does not exist", "/opt/somewhere/hushwell",
         root / "elsewhere", "", "", "", "/opt/somewhere"},
        {"environment variable wins", "hushwell-probe", root / "elsewhere",
         "HUSHWELL_TEST_APPDIR", "/from/the/environment", bin, "/from/the/environment"},
        {"empty environment variable is passed over", "/abs/hushwell", root / "elsewhere",
         "HUSHWELL_TEST_APPDIR", "", "", "/abs"},
        {"not found anywhere", "no-such-program-here", root / "elsewhere", "", "",
         "/nonexistent:" + bin, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv path(wxS("PATH"), c.path);
        ScopedEnv variable(wxS("HUSHWELL_TEST_APPDIR"), c.envValue);
        EXPECT_EQ(FindApplicationFolder(c.startPath, c.currentDir, c.envVar), c.expected);
    }
}

// A build folder holds Resources/ beside the executable; an installed one keeps its
// files in ../share/hushwell; a folder with neither is taken as it is.
TEST(ApplicationDataFolderTest, PrefersTheFolderBesideThenTheSharedOne)
{
    ScratchFolder root;
    struct Case {
        const char* what;
        const char* made;      // folders made under root, separated by '|'
        const char* exeDir;    // the executable's folder, under root
        const char* expected;  // under root
    };
    const Case cases[] = {
        {"build folder", "build/bin/Resources", "build/bin", "build/bin"},
        {"installed", "usr/bin|usr/share/hushwell/Resources", "usr/bin", "usr/share/hushwell"},
        {"installed, share folder without Resources yet", "opt/bin|opt/share/hushwell", "opt/bin",
         "opt/share/hushwell"},
        {"both: the folder beside wins", "both/bin/Resources|both/share/hushwell", "both/bin", "both/bin"},
        {"neither", "bare/bin", "bare/bin", "bare/bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const wxString& folder : wxSplit(wxString(c.made), '|'))
            ASSERT_TRUE(wxFileName::Mkdir(root / folder, 0755, wxPATH_MKDIR_FULL));
        EXPECT_EQ(ApplicationDataFolder(root / c.exeDir), root / c.expected);
    }
}

// The test executable itself stands in for Hushwell: /proc/self/exe names its real folder.
TEST(ExecutableFolderTest, NamesTheFolderOfTheRunningFile)
{
    const wxString folder = wxString::FromUTF8(ExecutableFolder());
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(wxIsAbsolutePath(folder));
    EXPECT_TRUE(wxFileExists(folder + wxS("/hushwell_base_tests")));
}

const char* const kUserFolders[] = {
    "Hushwell",
    "Hushwell/Hushwell_Content",
    "Hushwell/Hushwell_Content/Voices",
    "Hushwell/Hushwell_Content/Music",
    "Hushwell/Hushwell_Content/Sound_Effects",
    "Hushwell/Hushwell_Content/Presets",
};

TEST(EnsureUserContentFoldersTest, FreshHomeGetsAllSixFoldersWithTheirParents)
{
    TempHome home;
    ASSERT_FALSE(wxDirExists(home.DataHome()));  // a fresh account has no ~/.local/share

    // Private whatever the umask allows: other users see nothing of the user's content.
    const mode_t umaskBefore = ::umask(0);
    EXPECT_TRUE(EnsureUserContentFolders());
    ::umask(umaskBefore);
    for (const char* folder : {"..", "."}) { // ~/.local and ~/.local/share, made on the way
        struct stat info {};
        ASSERT_EQ(::stat((home.DataHome() + "/" + folder).utf8_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    for (const char* folder : kUserFolders) {
        const wxString path = home.DataHome() + "/" + folder;
        struct stat info {};
        ASSERT_EQ(::stat(path.utf8_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_EQ(UserDataFolder(), home.DataHome() + "/Hushwell");

    // A second run finds everything in place.
    EXPECT_TRUE(EnsureUserContentFolders());
}

TEST(EnsureUserContentFoldersTest, FollowsXdgDataHomeAndIgnoresARelativeOne)
{
    TempHome home;
    {
        ScopedEnv data(wxS("XDG_DATA_HOME"), home.Home() + "/elsewhere");
        EXPECT_EQ(UserDataFolder(), home.Home() + "/elsewhere/Hushwell");
    }
    ScopedEnv data(wxS("XDG_DATA_HOME"), wxString("relative/path"));
    EXPECT_EQ(UserDataFolder(), home.Home() + "/.local/share/Hushwell");
}

// A plain file where a folder should be stops the walk there, even for root, who can
// write anywhere else.
TEST(EnsureUserContentFoldersTest, StopsAtTheFirstFolderThatCannotBeMade)
{
    for (size_t blocked = 0; blocked < std::size(kUserFolders); ++blocked) {
        SCOPED_TRACE(kUserFolders[blocked]);
        ScratchFolder base;
        for (size_t i = 0; i < blocked; ++i)
            ASSERT_TRUE(wxMkdir(base / kUserFolders[i]));
        ASSERT_TRUE(WriteTextFile(base / kUserFolders[blocked], "not a folder"));

        EXPECT_FALSE(EnsureUserContentFolders(base / "Hushwell"));
        // From Voices on, the folders after the blocked one are its siblings: had the
        // walk gone on after the failure they would exist now.
        for (size_t later = blocked + 1; later < std::size(kUserFolders); ++later) {
            EXPECT_FALSE(wxDirExists(base / kUserFolders[later])) << kUserFolders[later];
        }
    }
}

// ---- Preferences: a per-user file over a read-only machine-wide file.

class PreferencesTest : public testing::Test {
protected:
    PreferencesTest() { files = {dir / "user/Hushwell.conf", dir / "global.conf"}; }
    ScratchFolder dir;
    PreferenceFiles files;
};

TEST_F(PreferencesTest, ReadsUserValueOverGlobalValueOverDefault)
{
    struct Case {
        const char* user;    // nullptr: no file
        const char* global;  // nullptr: no file
        bool expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, true},
        {"AskToSaveCustomPreset=0\n", nullptr, false},
        {"AskToSaveCustomPreset=1\n", nullptr, true},
        {nullptr, "AskToSaveCustomPreset=0\n", false},
        {"AskToSaveCustomPreset=1\n", "AskToSaveCustomPreset=0\n", true},
        {"AskToSaveCustomPreset=0\n", "AskToSaveCustomPreset=1\n", false},
        {"Other=5\n", "AskToSaveCustomPreset=0\n", false},
        {"AskToSaveCustomPreset=perhaps\n", nullptr, true},
        {"[broken\n\x01\x02 garbage\n", nullptr, true},
    };
    ASSERT_TRUE(wxMkdir(dir / "user"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("user: ") + (c.user ? c.user : "-") + " global: "
                     + (c.global ? c.global : "-"));
        for (const wxString& file : {files.userFile, files.globalFile}) {
            if (wxFileExists(file))
                wxRemoveFile(file);
        }
        if (c.user) {
            ASSERT_TRUE(WriteTextFile(files.userFile, c.user));
        }
        if (c.global) {
            ASSERT_TRUE(WriteTextFile(files.globalFile, c.global));
        }
        EXPECT_EQ(ReadAskToSaveCustomPreset(files), c.expected);
    }
}

TEST_F(PreferencesTest, WriteCreatesTheUserFileAndKeepsTheGlobalOneOut)
{
    ASSERT_TRUE(WriteTextFile(files.globalFile, "AskToSaveCustomPreset=1\nFromGlobal=7\n"));

    ASSERT_TRUE(WriteAskToSaveCustomPreset(false, files));  // makes the missing user folder
    EXPECT_FALSE(ReadAskToSaveCustomPreset(files));
    const auto text = ReadTextFile(files.userFile);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("AskToSaveCustomPreset=0"), std::string::npos) << *text;
    EXPECT_EQ(text->find("FromGlobal"), std::string::npos) << *text;

    ASSERT_TRUE(WriteAskToSaveCustomPreset(true, files));
    EXPECT_TRUE(ReadAskToSaveCustomPreset(files));

    // No temporary files are left beside it.
    wxArrayString left;
    wxDir::GetAllFiles(dir / "user", &left);
    EXPECT_EQ(left.size(), 1u);
}

TEST_F(PreferencesTest, WriteKeepsOnlyTheEntriesHushwellOwns)
{
    ASSERT_TRUE(wxMkdir(dir / "user"));
    ASSERT_TRUE(WriteTextFile(files.userFile, "Foreign=yes\n[Group]\nInner=1\n"));
    ASSERT_TRUE(WriteAskToSaveCustomPreset(false, files));
    const auto text = ReadTextFile(files.userFile);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("Foreign"), std::string::npos) << *text;
    EXPECT_EQ(text->find("Inner"), std::string::npos) << *text;
    EXPECT_FALSE(ReadAskToSaveCustomPreset(files));
}

TEST_F(PreferencesTest, OddUserFilesAreIgnoredOnceSaidAndNeverHang)
{
    struct Case {
        const char* label;
        std::function<bool(const wxString& path)> make;
    };
    const Case cases[] = {
        {"a link to /dev/zero", [](const wxString& p) { return symlink("/dev/zero", p.utf8_str()) == 0; }},
        {"a FIFO", [](const wxString& p) { return mkfifo(p.utf8_str(), 0600) == 0; }},
        {"100 KB of junk", [](const wxString& p) {
             std::string junk(100 * 1024, '\0');
             for (std::size_t i = 0; i < junk.size(); ++i)
                 junk[i] = static_cast<char>((i * 7919) % 251);
             return WriteTextFile(p, "AskToSaveCustomPreset=0\n" + junk);
         }},
        {"a million keys", [](const wxString& p) {
             std::string many = "AskToSaveCustomPreset=0\n";
             for (int i = 0; i < 1000000; ++i)
                 many += "K" + std::to_string(i) + "=1\n";
             return WriteTextFile(p, many);
         }},
    };
    ASSERT_TRUE(wxMkdir(dir / "user"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        unlink(files.userFile.utf8_str());
        ASSERT_TRUE(c.make(files.userFile));
        wxString ignored;
        EXPECT_TRUE(ReadAskToSaveCustomPreset(files, &ignored)) << "the default, not the file's value";
        EXPECT_TRUE(ignored.StartsWith(files.userFile)) << ignored;
    }
    // Writing over a device behind a link is refused and leaves the link.
    unlink(files.userFile.utf8_str());
    ASSERT_EQ(symlink("/dev/zero", files.userFile.utf8_str()), 0);
    EXPECT_FALSE(WriteAskToSaveCustomPreset(false, files));
    struct stat info {};
    EXPECT_TRUE(lstat(files.userFile.utf8_str(), &info) == 0 && S_ISLNK(info.st_mode));
}

TEST_F(PreferencesTest, FailedWriteIsReportedAndLosesNothing)
{
    // The user file's folder is a plain file: nothing can be written there.
    ASSERT_TRUE(WriteTextFile(dir / "user", "a file, not a folder"));
    EXPECT_FALSE(WriteAskToSaveCustomPreset(false, files));
    EXPECT_TRUE(ReadAskToSaveCustomPreset(files));

    // A folder in the way of the user file itself: the rename fails, the folder stays.
    ScratchFolder other;
    const PreferenceFiles blocked{other / "Hushwell.conf", other / "global.conf"};
    ASSERT_TRUE(wxMkdir(blocked.userFile));
    ASSERT_TRUE(WriteTextFile(blocked.userFile + "/inside", "kept"));
    EXPECT_FALSE(WriteAskToSaveCustomPreset(false, blocked));
    EXPECT_EQ(ReadTextFile(blocked.userFile + "/inside").value_or(""), "kept");
    wxArrayString left;
    wxDir::GetAllFiles(other.Path(), &left, wxEmptyString, wxDIR_FILES);
    EXPECT_TRUE(left.empty()) << "temporary file left behind";
}

TEST_F(PreferencesTest, DefaultFilesFollowXdgConfigHome)
{
    TempHome home;
    EXPECT_EQ(PreferenceFiles::Default().userFile, home.ConfigHome() + "/Hushwell.conf");
    EXPECT_EQ(PreferenceFiles::Default().globalFile, "/etc/Hushwell.conf");
}

TEST(AtomicFileTest, ReplacesContentsWhole)
{
    ScratchFolder dir;
    const wxString path = dir / "file.txt";
    ASSERT_TRUE(WriteTextFile(path, "old contents that are longer"));
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    EXPECT_EQ(ReadTextFile(path).value_or(""), "new");
    ASSERT_TRUE(WriteFileAtomically(path, std::string()));
    EXPECT_EQ(ReadTextFile(path).value_or("x"), "");
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer wx(argc, argv);  // wx's base library, no display
    return RUN_ALL_TESTS();
}
