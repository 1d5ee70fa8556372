// The media controls end to end: the real executable on a private session bus (the
// test runs under dbus-run-session), driven by gdbus as the desktop's media keys and
// sound menu would, checked against the recording, the bus properties and the window.

#include "RunningApp.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::string GDBus(const std::string& arguments)
{
    return FirstLineOf("gdbus " + arguments);
}
std::string CallPlayer(const std::string& method)
{
    return GDBus("call --session --dest org.mpris.MediaPlayer2.hushwell --object-path /org/mpris/MediaPlayer2 "
                 "--method " + method);
}

std::string PlaybackStatus()
{
    return CallPlayer("org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus");
}

TEST(MediaControlsTest, TheBusPlaysPausesRaisesAndQuitsTheRunningHushwell)
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    ScratchFolder scratch;
    const wxString voices = scratch / wxS("data/Hushwell/Hushwell_Content/Voices");
    ASSERT_TRUE(wxFileName::Mkdir(voices, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    WriteHum((voices + wxS("/0001 Hum.wav")).utf8_string());
    ASSERT_TRUE(RememberSilentPreset(scratch / wxS("data")));
    // The user has turned the save question off: the closing at Quit asks nothing about
    // the mix chosen by hand.
    ASSERT_TRUE(wxFileName::Mkdir(scratch / wxS("config"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(WriteTextFile(scratch / wxS("config/Hushwell.conf"), "AskToSaveCustomPreset=0\n"));
    const std::string recording = (scratch / wxS("sound.raw")).utf8_string();

    RunningHushwell app(scratch.Path(), recording);
    const std::string window = app.AwaitWindow();
    ASSERT_FALSE(window.empty());
    bool onBus = false;
    for (int tries = 0; tries < 50 && !onBus; ++tries) {
        onBus = GDBus("call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                      "--method org.freedesktop.DBus.NameHasOwner org.mpris.MediaPlayer2.hushwell") == "(true,)";
        if (!onBus)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(onBus) << "org.mpris.MediaPlayer2.hushwell is not on the bus";
    EXPECT_EQ(PlaybackStatus(), "(<'Playing'>,)") << "true from the start, before anything happened";
    PlayFirstVoice(window, recording);
    ASSERT_TRUE(Sounding(AwaitRecording(recording, Sounding)));

    struct Step {
        const char* method;
        bool (*heard)(const std::vector<float>&);
        const char* status;
    };
    const Step steps[] = {
        {"PlayPause", Silent, "(<'Paused'>,)"},   {"PlayPause", Sounding, "(<'Playing'>,)"},
        {"Pause", Silent, "(<'Paused'>,)"},       {"Pause", Silent, "(<'Paused'>,)"},
        {"Play", Sounding, "(<'Playing'>,)"},     {"Play", Sounding, "(<'Playing'>,)"},
        {"Stop", Silent, "(<'Paused'>,)"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.method);
        EXPECT_EQ(CallPlayer(std::string("org.mpris.MediaPlayer2.Player.") + step.method), "()");
        EXPECT_TRUE(step.heard(AwaitRecording(recording, step.heard)));
        EXPECT_EQ(PlaybackStatus(), step.status);
    }

    // The desktop's own tool toggles it the same way.
    FirstLineOf("playerctl --player=hushwell play-pause");
    EXPECT_TRUE(Sounding(AwaitRecording(recording, Sounding))) << "playerctl play-pause";
    EXPECT_EQ(PlaybackStatus(), "(<'Playing'>,)");
    EXPECT_EQ(FirstLineOf("playerctl --player=hushwell status"), "Playing");

    // Raise brings a minimised window back (no tray here, so it minimises as usual).
    XDoTool("windowminimize --sync " + window);
    ASSERT_TRUE(app.AwaitWindow(1000).empty()) << "the window is minimised";
    EXPECT_EQ(CallPlayer("org.mpris.MediaPlayer2.Raise"), "()");
    EXPECT_FALSE(app.AwaitWindow(5000).empty()) << "Raise shows the window";

    // Quit ends the application through its normal closing (which asks nothing here).
    EXPECT_EQ(CallPlayer("org.mpris.MediaPlayer2.Quit"), "()");
    ASSERT_TRUE(app.Exited(10000)) << "Quit ends the application";
    EXPECT_EQ(app.ExitStatus(), 0);
}

} // namespace
