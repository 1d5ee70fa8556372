// Files dropped onto a cluster list: one table of drops, each onto the Voices list of a
// fresh window, checking the shortcuts written, the entries, the selection, the tracks
// started, the messages and whether the mix became custom.

#include "AdvancedWindowFixture.h"
#include "ClusterFileDropTarget.h"
#include "ModalTesting.h"
#include "SoundFixtures.h"

#include <wx/listbox.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each case builds source files in a scratch folder, may break the user's Voices folder, then
// calls the list's drop target directly, without a real drag. Links reads the result from disk and
// Entries reads it from the list, each as one comma-separated string that is compared with the
// case's text. Scratch paths change per run, so "@" and "~" stand in for them: Links shortens real
// paths to "@", while Expand lengthens the expected message. voicesFolder has to be set before
// Links is called.
enum class UserFolder { Present, Missing, NotAFolder };

struct DropCase {
    const char* what;
    std::vector<std::string> dropped; // in drop order, relative to the source folder ("@")
    UserFolder userFolder;
    const char* links;    // the shortcuts in the user's Voices folder afterwards: name->target
    const char* entries;  // the Voices list afterwards
    const char* playing;  // the Voices entries with a track afterwards
    std::string message;  // the one message box expected, or none ("@": the source
                          // folder, "~": the user's Voices folder)
};

// 251 + 4 = 255 bytes, the longest file name common Linux file systems take, so the source itself
// can be created. Its shortcut adds "_playlist_" and swaps the extension for ".lnk": 10 + 251 + 4
// = 265, which no longer fits.
const std::string longPlaylist = std::string(251, 'P') + ".m3u"; // a 265-byte shortcut name

// GoogleTest finds this by argument-dependent lookup, so it must stay in DropCase's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.what;
}

// The window fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DropTest : public AdvancedWindowTest, public testing::WithParamInterface<DropCase> {
protected:
    // Every file a case may drop, made in a folder outside both content trees.
    void MakeSources()
    {
        const std::string at = source.Path().utf8_string() + "/";
        for (const char* name : {"Rain.wav", "RAIN.WAV", "A.wav", "B.wav", "Crowd.wav", "Rain Drops ü.wav"})
            WriteLevel(at + name, 1, 8000, 800, 0.1f);
        fs::create_directories(at + "sub");
        WriteLevel(at + "sub/Rain.wav", 1, 8000, 800, 0.1f);
        WriteText(at + "Office.m3u", "#EXTM3U\nRain.wav\n");
        // The playlist's one entry exists beside it, which leaves the name's length as the reason
        // for refusing it.
        WriteText(at + longPlaylist, "Rain.wav\n");
        WriteText(at + "notes.txt", "not a sound\n");
        // A directory with a sound's extension: a check of the name alone would accept it.
        fs::create_directories(at + "Folder.wav");
        // The shortcut is expected to carry the name and path of the file behind this link, not
        // "Alias".
        fs::create_symlink(at + "Rain Drops ü.wav", at + "Alias.wav");
        // Opening a FIFO for reading blocks until something writes to it, so a drop that tried to
        // read this one would hang the test.
        mkfifo((at + "pipe.ogg").c_str(), 0600);
    }

    std::string Links() const
    {
        std::vector<std::string> links;
        std::error_code ec;
        // With the error code, a missing folder or a plain file in its place gives an empty range
        // instead of an exception, hence "" for the case where nothing could be written.
        for (const auto& item : fs::directory_iterator(voicesFolder, ec)) {
            // A copy of the sound in place of a symbolic link is left out, and so fails the
            // comparison.
            if (!item.is_symlink())
                continue;
            std::string target = fs::read_symlink(item.path()).string();
            const std::string at = source.Path().utf8_string();
            if (target.rfind(at, 0) == 0)
                target = "@" + target.substr(at.size());
            links.push_back(item.path().filename().string() + "->" + target);
        }
        // Directory order is unspecified. The sort is by bytes: "Rain (2).lnk" comes before
        // "Rain.lnk" because a space is lower than a dot.
        std::sort(links.begin(), links.end());
        std::string text;
        for (const std::string& link : links)
            text += (text.empty() ? "" : ",") + link;
        return text;
    }

    // Names stay in the list's own order, duplicates included, so the comparison also checks where
    // a new entry was inserted.
    std::string Entries() const
    {
        std::string names;
        for (const wxString& name : List(clusterVoices)->GetStrings())
            names += (names.empty() ? "" : ",") + name.utf8_string();
        return names;
    }

    ScratchFolder source;
    std::string voicesFolder;
};

// "~" becomes a path that ends in a slash, "@" one that does not: hence "~Rain.lnk" but
// "@/Rain.wav" in the table.
wxString Expand(const std::string& text, const wxString& at, const wxString& userFolder)
{
    wxString expanded = wxString::FromUTF8(text);
    expanded.Replace(wxS("@"), at);
    expanded.Replace(wxS("~"), userFolder);
    return expanded;
}

} // namespace

TEST_P(DropTest, AddsEachSupportedFileAsAShortcutAndAPlayingEntry)
{
    const DropCase& c = GetParam();
    MakeSources();
    auto* target = dynamic_cast<CClusterFileDropTarget*>(List(clusterVoices)->GetDropTarget());
    ASSERT_NE(target, nullptr);
    voicesFolder = target->GetFolder().utf8_string();
    EXPECT_EQ(voicesFolder, (home.DataHome() + wxS("/Hushwell/Hushwell_Content/Voices/")).utf8_string());
    // The window is already open here, so in the Missing case the drop itself has to create the
    // folder again.
    if (c.userFolder != UserFolder::Present)
        fs::remove_all(voicesFolder);
    // The trailing slash is cut off to name a plain file. Creating anything beneath it then fails
    // with "Not a directory", even for root, whom permission bits would not stop.
    if (c.userFolder == UserFolder::NotAFolder)
        WriteText(voicesFolder.substr(0, voicesFolder.size() - 1), "in the folder's place\n");

    wxArrayString files;
    for (const std::string& name : c.dropped)
        files.push_back(source / wxString::FromUTF8(name));
    const wxString at = source.Path();
    // Set from inside the dialog checks, since the drop must run while they are watching for
    // message boxes.
    bool taken = false;
    if (!c.message.empty()) {
        const wxString message = Expand(c.message, at, wxString::FromUTF8(voicesFolder));
        wxTEST_DIALOG(taken = target->OnDropFiles(10, 10, files),
                      ExpectMessageBox(message, wxS("Hushwell"), wxOK | wxICON_ERROR, wxID_OK));
    } else {
        ExpectNoModalDialog([&] { taken = target->OnDropFiles(10, 10, files); });
    }
    // Expected even when every file was refused.
    EXPECT_TRUE(taken);

    EXPECT_EQ(Links(), c.links);
    EXPECT_EQ(Entries(), c.entries);
    // Every added entry is selected and playing; nothing else was selected before.
    EXPECT_EQ(Selected(clusterVoices), c.playing);
    EXPECT_EQ(Playing(clusterVoices), c.playing);
    EXPECT_EQ(window->IsCustomised(), std::string(c.playing) != "");
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// "Crowd,Crowd,Office" is the list before a drop, as the folder case shows. Unsupported files are
// named in a message of their own form; other failures share one box under a common heading, in
// drop order, and the remaining files are still added.
INSTANTIATE_TEST_SUITE_P(
    Drops, DropTest,
    testing::Values(
        DropCase{"a sound file", {"Rain.wav"}, UserFolder::Present, "Rain.lnk->@/Rain.wav",
                 "Crowd,Crowd,Office,Rain", "Rain", ""},
        DropCase{"a playlist", {"Office.m3u"}, UserFolder::Present, "_playlist_Office.lnk->@/Office.m3u",
                 "_playlist_Office,Crowd,Crowd,Office", "_playlist_Office", ""},
        DropCase{"an upper-case extension", {"RAIN.WAV"}, UserFolder::Present, "RAIN.lnk->@/RAIN.WAV",
                 "Crowd,Crowd,Office,RAIN", "RAIN", ""},
        DropCase{"a link to a sound file", {"Alias.wav"}, UserFolder::Present,
                 "Rain Drops ü.lnk->@/Rain Drops ü.wav", "Crowd,Crowd,Office,Rain Drops ü", "Rain Drops ü",
                 ""},
        DropCase{"a text file among two sound files", {"A.wav", "notes.txt", "B.wav"}, UserFolder::Present,
                 "A.lnk->@/A.wav,B.lnk->@/B.wav", "A,B,Crowd,Crowd,Office", "A,B",
                 "@/notes.txt\nis not a supported audio file and will not be added."},
        // A name the list already has, or one a shortcut already has: the later file gets
        // the first free "Name (n)", so that no shortcut replaces another.
        DropCase{"a name already listed", {"Crowd.wav"}, UserFolder::Present, "Crowd (2).lnk->@/Crowd.wav",
                 "Crowd,Crowd,Crowd (2),Office", "Crowd (2)", ""},
        DropCase{"one name from two folders", {"Rain.wav", "sub/Rain.wav"}, UserFolder::Present,
                 "Rain (2).lnk->@/sub/Rain.wav,Rain.lnk->@/Rain.wav", "Crowd,Crowd,Office,Rain,Rain (2)",
                 "Rain,Rain (2)", ""},
        DropCase{"the same file twice", {"Rain.wav", "Rain.wav"}, UserFolder::Present, "Rain.lnk->@/Rain.wav",
                 "Crowd,Crowd,Office,Rain", "Rain", ""},
        DropCase{"a folder", {"Folder.wav"}, UserFolder::Present, "", "Crowd,Crowd,Office", "",
                 "@/Folder.wav\nis not a supported audio file and will not be added."},
        DropCase{"a missing user folder", {"Rain.wav"}, UserFolder::Missing, "Rain.lnk->@/Rain.wav",
                 "Crowd,Crowd,Office,Rain", "Rain", ""},
        DropCase{"a user folder that cannot be written", {"Rain.wav", "A.wav"}, UserFolder::NotAFolder, "",
                 "Crowd,Crowd,Office", "",
                 "These files were not added:\n\n@/Rain.wav\nThe shortcut ~Rain.lnk could not be written: Not a "
                 "directory.\n\n@/A.wav\nThe shortcut ~A.lnk could not be written: Not a directory."},
        DropCase{"a shortcut name too long", {longPlaylist.c_str(), "Rain.wav"}, UserFolder::Present,
                 "Rain.lnk->@/Rain.wav", "Crowd,Crowd,Office,Rain", "Rain",
                 "These files were not added:\n\n@/" + longPlaylist + "\nIts name is too long for a shortcut; "
                 "rename it to something shorter and drop it again."},
        DropCase{"a FIFO named like a sound", {"pipe.ogg", "Rain.wav"}, UserFolder::Present,
                 "Rain.lnk->@/Rain.wav", "Crowd,Crowd,Office,Rain", "Rain",
                 "These files were not added:\n\n@/pipe.ogg\nIt is not a regular file."}));
