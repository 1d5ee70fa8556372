// The whole application, as a user starts it: the real executable on the test display
// with the sound recorded by SDL's disk output. A user's content folder holds two
// generated tones and a remembered preset that selects nothing; the keyboard opens
// Advanced mode and selects the first tone, the recording must carry that tone, and
// Alt+P must silence it.

#include "RunningApp.h"
#include "SoundFixtures.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int mixRate = recordedRate;
constexpr double lowTone = 441.0;
constexpr double highTone = 882.0;

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Power of one frequency in the samples (Goertzel).
double TonePower(const std::vector<float>& samples, double frequency)
{
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / mixRate);
    double s1 = 0.0, s2 = 0.0;
    for (float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

void WriteTone(const std::string& path, double frequency)
{
    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, mixRate, mixRate,
               [frequency](long frame, int) {
                   return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * frame / mixRate));
               });
}

TEST(EndToEnd, AKeyboardSelectionIsHeardAndAltPSilencesIt)
{
    ScratchFolder scratch;
    const std::string voices = (scratch / "data/Hushwell/Hushwell_Content/Voices").utf8_string();
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(voices), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // Digits first, so these two lead the sorted list whatever the installed content is.
    WriteTone(voices + "/0001 Low Hum.wav", lowTone);
    WriteTone(voices + "/0002 High Hum.wav", highTone);
    // A start plays the remembered preset: here one that selects nothing.
    ASSERT_TRUE(RememberSilentPreset(scratch / "data"));
    const std::string recording = (scratch / "sound.raw").utf8_string();

    RunningHushwell app(scratch.Path(), recording);
    ASSERT_GT(app.Pid(), 0);
    const std::string window = app.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "the main window did not appear";
    XDoTool("windowactivate --sync " + window);
    const auto silent = Silent;
    const auto sounding = Sounding;
    const std::vector<float> atStart = AwaitRecording(recording, silent);
    ASSERT_FALSE(atStart.empty()) << "nothing was recorded";
    EXPECT_TRUE(silent(atStart)) << "nothing is selected at start";

    // Focus starts on the preset chooser's text: four tabs (its drop-down button is a
    // stop of its own once it holds presets) reach the mode button, three more (help,
    // close) the Voices list, whose first entry Space selects.
    for (const char* key : {"Tab", "Tab", "Tab", "Tab", "space", "Tab", "Tab", "Tab", "space"}) {
        XDoTool(std::string("key ") + key);
        Sleep(250);
    }
    const std::vector<float> playing = AwaitRecording(recording, sounding);
    EXPECT_TRUE(sounding(playing)) << "the selected file is not heard";
    EXPECT_GT(TonePower(playing, lowTone), 20.0 * TonePower(playing, highTone))
        << "the recording carries the selected file";

    XDoTool("key alt+p");
    EXPECT_TRUE(silent(AwaitRecording(recording, silent))) << "Alt+P pauses the mix";

    // The window manager turns Alt+F4 into a close request; a key press lost on the
    // way is sent again, a window that ignores it is not. The mix chosen by hand is
    // asked about: No lets the window close.
    bool exited = false;
    for (int attempt = 0; attempt < 3 && !exited; ++attempt) {
        XDoTool("windowactivate --sync " + window + " key alt+F4");
        exited = app.Exited(2000);
        if (!exited) {
            XDoTool("key alt+n");
            exited = app.Exited(3000);
        }
    }
    ASSERT_TRUE(exited) << "the application ends when its window closes";
    EXPECT_EQ(app.ExitStatus(), 0) << "128 + n: killed by signal n";
}

TEST(EndToEnd, AFileDroppedFromAnotherProgramPlaysAndIsKeptAsAShortcut)
{
    ScratchFolder scratch;
    // Kept where a user keeps music: outside the content trees, with blanks and
    // letters beyond ASCII in its folder and its name.
    const std::string folder = (scratch / wxString::FromUTF8("Mes sons à moi")).utf8_string();
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    const std::string sound = folder + "/Été 0001 Hum.wav";
    WriteTone(sound, lowTone);
    ASSERT_TRUE(RememberSilentPreset(scratch / "data"));
    const std::string recording = (scratch / "sound.raw").utf8_string();

    RunningHushwell app(scratch.Path(), recording);
    ASSERT_GT(app.Pid(), 0);
    const std::string window = app.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "the main window did not appear";
    XDoTool("windowactivate --sync " + window);
    ASSERT_TRUE(Silent(AwaitRecording(recording, Silent))) << "nothing is selected at start";

    // Advanced mode shows the lists; the mode button is four tabs from the chooser.
    for (const char* key : {"Tab", "Tab", "Tab", "Tab", "space"}) {
        XDoTool(std::string("key ") + key);
        Sleep(250);
    }
    Sleep(800);
    // The system Python, which the Debian package of the X bindings installs into.
    const std::string command =
        std::string("/usr/bin/python3 '") + HUSHWELL_XDND_DROP + "' " + window + " '" + sound + "'";
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        EXPECT_EQ(pclose(pipe), 0) << output;
    }

    const std::vector<float> playing = AwaitRecording(recording, Sounding);
    EXPECT_TRUE(Sounding(playing)) << "the dropped file is not heard; " << output;
    EXPECT_GT(TonePower(playing, lowTone), 100.0 * TonePower(playing, highTone));
    const std::string link = (scratch / wxString::FromUTF8("data/Hushwell/Hushwell_Content/Voices/Été 0001 Hum.lnk"))
                                 .utf8_string();
    char target[4096] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << "no shortcut at " << link;
    EXPECT_EQ(std::string(target), sound);
}

} // namespace
