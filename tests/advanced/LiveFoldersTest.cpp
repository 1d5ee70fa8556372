// The user's content folders are watched by the running window: what is put there or
// taken away shows in the lists within about a second; the application's own content
// never leaves; a selected entry whose file vanished keeps playing until deselected.

#include "AdvancedWindowFixture.h"

#include "SoundFixtures.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listbox.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The list's entries in byte order, whatever order the list sorts them in.
std::string Entries(wxListBox* list)
{
    std::vector<std::string> sorted;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        sorted.push_back(list->GetString(i).utf8_string());
    std::sort(sorted.begin(), sorted.end());
    std::string names;
    for (const std::string& name : sorted)
        names += (names.empty() ? "" : ",") + name;
    return names;
}

int IndexOf(wxListBox* list, const wxString& name)
{
    return list->FindString(name, true);
}

} // namespace

TEST_F(AdvancedWindowTest, SoundsAddedToAndRemovedFromUserFoldersShowWithoutARestart)
{
    const std::string user = (home.DataHome() + wxS("/Hushwell/Hushwell_Content/")).utf8_string();
    wxListBox* music = List(clusterMusic);
    wxListBox* voices = List(clusterVoices);
    ASSERT_EQ(Entries(music), "Hum,Tone");
    ASSERT_EQ(Entries(voices), "Crowd,Crowd,Office");

    // Added: a sound and a playlist join; a file of another kind does not.
    ASSERT_TRUE(WriteLevel(user + "Music/Wind.wav", 1, 48000, 4800, 0.1f));
    WriteText(user + "Music/Evening.m3u", "Wind.wav\n");
    WriteText(user + "Music/notes.txt", "not a sound");
    EXPECT_TRUE(PumpUntil([&] { return Entries(music) == "Hum,Tone,Wind,_playlist_Evening"; }, 3000))
        << Entries(music);

    // Removed: the user's entry leaves; the application's entry of the same name stays.
    ASSERT_EQ(unlink((user + "Music/Hum.wav").c_str()), 0);
    ASSERT_EQ(unlink((user + "Voices/Crowd.wav").c_str()), 0);
    EXPECT_TRUE(PumpUntil([&] { return Entries(music) == "Tone,Wind,_playlist_Evening"; }, 3000))
        << Entries(music);
    EXPECT_TRUE(PumpUntil([&] { return Entries(voices) == "Crowd,Office"; }, 3000)) << Entries(voices);

    // A folder removed whole and made again is still watched.
    ASSERT_TRUE(wxFileName::Rmdir(wxString::FromUTF8(user + "Music"), wxPATH_RMDIR_RECURSIVE));
    EXPECT_TRUE(PumpUntil([&] { return Entries(music).empty(); }, 3000)) << Entries(music);
    ASSERT_TRUE(wxMkdir(wxString::FromUTF8(user + "Music")));
    ASSERT_TRUE(WriteLevel(user + "Music/Return.wav", 1, 48000, 4800, 0.1f));
    EXPECT_TRUE(PumpUntil([&] { return Entries(music) == "Return"; }, 3000)) << Entries(music);

    // A folder that did not exist at the start is picked up when it appears.
    wxListBox* effects = List(clusterSoundEffects);
    ASSERT_FALSE(wxDirExists(wxString::FromUTF8(user + "Sound_Effects")));
    ASSERT_EQ(Entries(effects), "Broken,Rain");
    ASSERT_TRUE(wxMkdir(wxString::FromUTF8(user + "Sound_Effects")));
    ASSERT_TRUE(WriteLevel(user + "Sound_Effects/Storm.wav", 1, 48000, 4800, 0.1f));
    EXPECT_TRUE(PumpUntil([&] { return Entries(effects) == "Broken,Rain,Storm"; }, 3000)) << Entries(effects);
}

TEST_F(AdvancedWindowTest, SelectedEntryWhoseFileVanishedStaysUntilDeselected)
{
    const std::string user = (home.DataHome() + wxS("/Hushwell/Hushwell_Content/")).utf8_string();
    wxListBox* music = List(clusterMusic);
    ClickControl(CHushwellDlg::ID_MODE_BUTTON);
    ASSERT_FALSE(window->IsEasyMode());
    ClickEntry(clusterMusic, IndexOf(music, wxS("Tone")));
    ASSERT_EQ(Playing(clusterMusic), "Tone");

    ASSERT_EQ(unlink((user + "Music/Tone.wav").c_str()), 0);
    ASSERT_EQ(unlink((user + "Music/Hum.wav").c_str()), 0);
    // The unselected entry goes; the selected one keeps its place and its track.
    EXPECT_TRUE(PumpUntil([&] { return Entries(music) == "Tone"; }, 3000)) << Entries(music);
    PumpFor(1500);
    EXPECT_EQ(Selected(clusterMusic), "Tone");
    EXPECT_EQ(Playing(clusterMusic), "Tone");

    ClickEntry(clusterMusic, IndexOf(music, wxS("Tone")));
    EXPECT_EQ(Playing(clusterMusic), "");
    EXPECT_TRUE(PumpUntil([&] { return music->GetCount() == 0; }, 3000)) << Entries(music);
}
