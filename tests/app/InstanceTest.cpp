// One Hushwell per user, end to end: the real executable started again toggles the
// running one's sound and ends at once without a window, a recording or folders of its
// own; after the running one is killed outright, the next start takes its place.

#include "RunningApp.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A key's value in the desktop entry that is installed with Hushwell.
std::string DesktopEntryValue(const std::string& key)
{
    std::ifstream entry(HUSHWELL_DESKTOP_ENTRY);
    for (std::string line; std::getline(entry, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// Starts Hushwell again for the same user, with a recording and a data folder of its
// own, and checks that it hands over and ends at once, leaving nothing.
void StartAgain(const ScratchFolder& scratch)
{
    const std::string recording = (scratch / wxS("again.raw")).utf8_string();
    const wxString data = scratch / wxS("again-data");
    const auto started = std::chrono::steady_clock::now();
    RunningHushwell again(scratch.Path(), recording, {{"XDG_DATA_HOME", data.utf8_string()}});
    ASSERT_TRUE(again.Exited(8000)) << "a second start must end by itself";
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(again.ExitStatus(), 0);
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(recording))) << "it opened no sound device";
    EXPECT_FALSE(wxDirExists(data)) << "it made no user folders";
}

TEST(InstanceTest, LaterStartsToggleTheRunningOneAndACrashedOneIsTakenOver)
{
    ScratchFolder scratch;
    const wxString voices = scratch / wxS("data/Hushwell/Hushwell_Content/Voices");
    ASSERT_TRUE(wxFileName::Mkdir(voices, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    WriteHum((voices + wxS("/0001 Hum.wav")).utf8_string());
    ASSERT_TRUE(RememberSilentPreset(scratch / wxS("data")));

    const std::string firstRecording = (scratch / wxS("first.raw")).utf8_string();
    RunningHushwell first(scratch.Path(), firstRecording);
    const std::string firstWindow = first.AwaitWindow();
    ASSERT_FALSE(firstWindow.empty()) << "the first start shows its window";
    // Docks group the window with its launcher by its class.
    const std::string wmClass = FirstLineOf("xprop -id " + firstWindow + " WM_CLASS");
    EXPECT_NE(wmClass.find("\"" + DesktopEntryValue("StartupWMClass") + "\""), std::string::npos) << wmClass;
    PlayFirstVoice(firstWindow, firstRecording);
    ASSERT_TRUE(Sounding(AwaitRecording(firstRecording, Sounding))) << "the hum plays";

    // Sound, silence, sound: each later start flips the running one.
    StartAgain(scratch);
    EXPECT_TRUE(Silent(AwaitRecording(firstRecording, Silent))) << "the second start pauses";
    StartAgain(scratch);
    EXPECT_TRUE(Sounding(AwaitRecording(firstRecording, Sounding))) << "the third start resumes";
    EXPECT_FALSE(first.AwaitWindow(1000).empty()) << "the window stays shown";

    // A crash leaves the lock file and the socket behind; the next start takes over.
    first.Kill();
    const std::string nextRecording = (scratch / wxS("next.raw")).utf8_string();
    RunningHushwell next(scratch.Path(), nextRecording);
    const std::string nextWindow = next.AwaitWindow();
    ASSERT_FALSE(nextWindow.empty()) << "the start after the crash runs as the one instance";
    PlayFirstVoice(nextWindow, nextRecording);
    ASSERT_TRUE(Sounding(AwaitRecording(nextRecording, Sounding)));
    StartAgain(scratch);
    EXPECT_TRUE(Silent(AwaitRecording(nextRecording, Silent))) << "and is toggled in its turn";

    // A clean end takes the socket away with it. The mix chosen by hand is asked
    // about: No lets the window close.
    bool exited = false;
    for (int attempt = 0; attempt < 3 && !exited; ++attempt) {
        XDoTool("windowactivate --sync " + nextWindow + " key alt+F4");
        exited = next.Exited(2000);
        if (!exited) {
            XDoTool("key alt+n");
            exited = next.Exited(3000);
        }
    }
    ASSERT_TRUE(exited);
    EXPECT_EQ(next.ExitStatus(), 0);
    EXPECT_FALSE(std::filesystem::exists((scratch / wxS("run/Hushwell/Hushwell.socket")).utf8_string()));
}

} // namespace
