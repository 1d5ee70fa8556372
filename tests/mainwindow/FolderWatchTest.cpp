// The folder watch on a scratch folder: what it reports, for which folder, and that it
// follows a folder that is missing, removed or made again. Events come through the main
// loop, which the test pumps.

#include "FolderWatch.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Case {
    const char* name;
    // Made before the watch starts, relative to the scratch folder.
    std::vector<const char*> folders;
    std::vector<const char*> files;
    // The change, and which watched folder must be told.
    std::function<void(const ScratchFolder&)> change;
    std::size_t told;
};

void Write(const wxString& path)
{
    ASSERT_TRUE(WriteTextFile(path, "x")) << path;
}

void MakeFolder(const wxString& path)
{
    ASSERT_TRUE(wxFileName::Mkdir(path, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) << path;
}

} // namespace

TEST(FolderWatchTest, TellsWhichFolderChangedWhateverTheChange)
{
    // The watched folders are a/ and b/deep/ (b/ and b/deep/ may be missing).
    const Case cases[] = {
        {"file added", {"a", "b/deep"}, {}, [](const ScratchFolder& s) { Write(s / "a/new.wav"); }, 0},
        {"file removed", {"a", "b/deep"}, {"b/deep/old.wav"},
         [](const ScratchFolder& s) { ASSERT_TRUE(wxRemoveFile(s / "b/deep/old.wav")); }, 1},
        {"file renamed", {"a", "b/deep"}, {"a/x.wav"},
         [](const ScratchFolder& s) { ASSERT_TRUE(wxRenameFile(s / "a/x.wav", s / "a/y.wav")); }, 0},
        {"file moved in from elsewhere", {"a", "b/deep", "elsewhere"}, {"elsewhere/z.wav"},
         [](const ScratchFolder& s) { ASSERT_TRUE(wxRenameFile(s / "elsewhere/z.wav", s / "b/deep/z.wav")); }, 1},
        {"missing folder made", {"a", "b"}, {}, [](const ScratchFolder& s) { MakeFolder(s / "b/deep"); }, 1},
        {"missing folder and parent made", {"a"}, {}, [](const ScratchFolder& s) { MakeFolder(s / "b/deep"); }, 1},
        {"folder removed", {"a", "b/deep"}, {"b/deep/old.wav"},
         [](const ScratchFolder& s) { ASSERT_TRUE(wxFileName::Rmdir(s / "b/deep", wxPATH_RMDIR_RECURSIVE)); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        for (const char* folder : c.folders)
            MakeFolder(scratch / folder);
        for (const char* file : c.files)
            Write(scratch / file);
        std::vector<std::size_t> told;
        CFolderWatch watch({(scratch / "a").utf8_string(), (scratch / "b/deep/").utf8_string()},
                           [&](std::size_t folder) { told.push_back(folder); });
        PumpFor(100);
        ASSERT_TRUE(told.empty()) << "told of a change before any";
        c.change(scratch);
        EXPECT_TRUE(PumpUntil([&] { return !told.empty(); }, 3000)) << "not told";
        PumpFor(200);
        for (std::size_t folder : told)
            EXPECT_EQ(folder, c.told);
    }
}

TEST(FolderWatchTest, FollowsAFolderRemovedAndMadeAgain)
{
    ScratchFolder scratch;
    MakeFolder(scratch / "music");
    int told = 0;
    CFolderWatch watch({(scratch / "music").utf8_string()}, [&](std::size_t) { ++told; });
    ASSERT_TRUE(wxFileName::Rmdir(scratch / "music", wxPATH_RMDIR_RECURSIVE));
    ASSERT_TRUE(PumpUntil([&] { return told > 0; }, 3000)) << "removal not told";
    MakeFolder(scratch / "music");
    PumpFor(200);
    told = 0;
    // The folder made again is watched itself, not only its parent.
    Write(scratch / "music/back.wav");
    EXPECT_TRUE(PumpUntil([&] { return told > 0; }, 3000)) << "a file in the folder made again not told";
}

TEST(FolderWatchTest, TellsNothingOnceGoneOrForContentsAlone)
{
    ScratchFolder scratch;
    MakeFolder(scratch / "a");
    Write(scratch / "a/sound.wav");
    int told = 0;
    auto watch = std::make_unique<CFolderWatch>(std::vector<std::string>{(scratch / "a").utf8_string()},
                                                [&](std::size_t) { ++told; });
    EXPECT_EQ(watch->Watched(), 1u);
    // Rewriting a file changes no name.
    ASSERT_TRUE(WriteTextFile(scratch / "a/sound.wav", "longer contents"));
    // Something beside the folder is not the folder's business.
    Write(scratch / "beside.wav");
    PumpFor(1500);
    EXPECT_EQ(told, 0);

    watch.reset();
    Write(scratch / "a/after.wav");
    PumpFor(500);
    EXPECT_EQ(told, 0) << "told after the watch was gone";
}
