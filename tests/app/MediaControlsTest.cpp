// The media controls end to end: the real executable on a private session bus (the
// test runs under dbus-run-session), driven by gdbus as the desktop's media keys and
// sound menu would, checked against the recording, the bus properties and the window.

#include "RunningApp.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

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

bool AwaitBusName()
{
    for (int tries = 0; tries < 50; ++tries) {
        if (GDBus("call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                  "--method org.freedesktop.DBus.NameHasOwner org.mpris.MediaPlayer2.hushwell") == "(true,)")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A notification area on the test display (trayer), for as long as the object lives.
class TrayHost {
public:
    TrayHost()
    {
        pid = fork();
        if (pid == 0) {
            execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                   "120", "--height", "24", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~TrayHost()
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

private:
    pid_t pid = -1;
};

// The process's icon in the notification area: its small visible window.
std::string AwaitTrayIcon(pid_t pid)
{
    for (int tries = 0; tries < 50; ++tries) {
        const std::string list = FirstLineOf("xdotool search --onlyvisible --pid " + std::to_string(pid)
                                             + " --name '^hushwell$' | while read w; do "
                                               "eval $(xdotool getwindowgeometry --shell $w); "
                                               "[ $WIDTH -lt 64 ] && echo $w; done");
        if (!list.empty())
            return list;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

// Mean level of the recording's left channel in blocks of 1000 frames (ten periods of
// the hum), from the start.
std::vector<double> BlockLevels(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<double> levels;
    std::vector<float> block(2000);
    while (file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(float)))) {
        double sum = 0.0;
        for (std::size_t i = 0; i < block.size(); i += 2)
            sum += std::abs(block[i]);
        levels.push_back(sum / 1000.0);
    }
    return levels;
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
    ASSERT_TRUE(AwaitBusName()) << "org.mpris.MediaPlayer2.hushwell is not on the bus";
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

TEST(MediaControlsTest, TheTraysSleepTimerFadesTheSoundOutWithoutAStepAndPauses)
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    ScratchFolder scratch;
    const wxString voices = scratch / wxS("data/Hushwell/Hushwell_Content/Voices");
    ASSERT_TRUE(wxFileName::Mkdir(voices, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    WriteHum((voices + wxS("/0001 Hum.wav")).utf8_string());
    const std::string recording = (scratch / wxS("sound.raw")).utf8_string();
    ASSERT_TRUE(RememberSilentPreset(scratch / wxS("data")));  // the hum alone is heard

    // A timer minute lasts a tenth of a second here; the fade keeps its ten seconds.
    RunningHushwell app(scratch.Path(), recording, {{"HUSHWELL_TEST_MINUTE_MS", "100"}});
    const std::string window = app.AwaitWindow();
    ASSERT_FALSE(window.empty());
    PlayFirstVoice(window, recording);
    ASSERT_TRUE(Sounding(AwaitRecording(recording, Sounding)));
    ASSERT_TRUE(AwaitBusName());

    TrayHost tray;
    const std::string icon = AwaitTrayIcon(app.Pid());
    ASSERT_FALSE(icon.empty()) << "the tray icon did not appear";
    // Right click, then "Sleep Timer" (the second item) and its "15 minutes".
    XDoTool("mousemove --window " + icon + " 10 10 click 3");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    XDoTool("key Down Down Right Down Return");

    bool paused = false;
    for (int waited = 0; waited < 25000 && !paused; waited += 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        paused = PlaybackStatus() == "(<'Paused'>,)";
    }
    ASSERT_TRUE(paused) << "the window pauses when the timer has run out";
    ASSERT_TRUE(Silent(AwaitRecording(recording, Silent)));

    const std::vector<double> levels = BlockLevels(recording);
    ASSERT_FALSE(levels.empty());
    double full = 0.0;
    for (double level : levels)
        full = std::max(full, level);
    std::size_t fadeStart = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] >= full * 0.98)
            fadeStart = i;
    double largestDrop = 0.0;
    std::size_t fadeEnd = fadeStart;
    for (std::size_t i = fadeStart + 1; i < levels.size(); ++i) {
        largestDrop = std::max(largestDrop, levels[i - 1] - levels[i]);
        if (levels[i] > full * 0.01)
            fadeEnd = i;
    }
    const double fadeSeconds = static_cast<double>(fadeEnd - fadeStart) * 1000.0 / recordedRate;
    std::printf("sleep fade: %.2f s, largest drop between blocks %.2f %% of the level\n", fadeSeconds,
                100.0 * largestDrop / full);
    EXPECT_LT(largestDrop, full * 0.1) << "a step in the fade";
    // From 98 % down to 1 % of the level the curve takes 8.5 of its 10 s; the disk
    // recorder may fall behind the clock on a busy machine, so the bounds are loose.
    EXPECT_GT(fadeSeconds, 6.0) << "the fade is heard for seconds, not a moment";
    EXPECT_LT(fadeSeconds, 12.0);
}

// The visible windows of a process, the main window among them.
int VisibleWindowCount(pid_t pid)
{
    const std::string count =
        FirstLineOf("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '.' | wc -l");
    return count.empty() ? 0 : std::stoi(count);
}

// A click at a point of the window's client area, as the user would make it.
void ClickAt(const std::string& window, int x, int y)
{
    XDoTool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// Advanced mode by keyboard (four tabs from the preset chooser reach the mode button),
// waiting until the window has grown into it.
void EnterAdvancedMode(const std::string& window)
{
    XDoTool("windowactivate --sync " + window);
    const std::string easySize = FirstLineOf("xdotool getwindowgeometry " + window + " | grep Geometry");
    for (const char* key : {"Tab", "Tab", "Tab", "Tab", "space"}) {
        XDoTool(std::string("key ") + key);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    for (int waited = 0; waited < 5000; waited += 100) {
        if (FirstLineOf("xdotool getwindowgeometry " + window + " | grep Geometry") != easySize)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// The client area's height, for the buttons of the bottom band.
int WindowHeight(const std::string& window)
{
    const std::string line = FirstLineOf("xdotool getwindowgeometry " + window + " | grep Geometry");
    const std::size_t x = line.find('x');
    return x == std::string::npos ? 0 : std::stoi(line.substr(x + 1));
}

// Quit from the media controls while each of the window's dialogs is open: the dialog is
// ended, the closing sequence runs, the process exits 0 (it used to abort or crash with
// the window freed under the dialog's loop), and nothing of the user's is lost.
TEST(MediaControlsTest, QuitWhileADialogIsOpenEndsTheDialogAndClosesCleanly)
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    struct Case {
        const char* dialog;
        void (*open)(const std::string& window);
    };
    // Points of the skin's layout: the logo in the top band; in Advanced mode the first
    // Voices entry, and Delete Preset and Save Preset in the bottom band.
    const Case cases[] = {
        {"About", [](const std::string& window) { ClickAt(window, 80, 65); }},
        {"the delete question (a message box)", [](const std::string& window) {
             EnterAdvancedMode(window);
             ClickAt(window, 331, WindowHeight(window) - 26);
         }},
        {"the preset name dialog", [](const std::string& window) {
             EnterAdvancedMode(window);
             ClickAt(window, 62, 195);  // the mix becomes a custom one
             std::this_thread::sleep_for(std::chrono::milliseconds(500));
             ClickAt(window, 512, WindowHeight(window) - 26);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        ScratchFolder scratch;
        ASSERT_TRUE(RememberSilentPreset(scratch / wxS("data")));
        // No save question at the close: what is checked is the close itself.
        ASSERT_TRUE(wxFileName::Mkdir(scratch / wxS("config"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(WriteTextFile(scratch / wxS("config/Hushwell.conf"), "AskToSaveCustomPreset=0\n"));
        const wxString presets = scratch / wxS("data/Hushwell/Hushwell_Content/Presets/");
        ASSERT_TRUE(wxRemoveFile(presets + wxS("Hushwell_EasyModeSettings.xml")));

        RunningHushwell app(scratch.Path(), (scratch / wxS("sound.raw")).utf8_string());
        const std::string window = app.AwaitWindow();
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(AwaitBusName());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        c.open(window);
        bool shown = false;
        for (int waited = 0; waited < 10000 && !shown; waited += 100) {
            shown = VisibleWindowCount(app.Pid()) >= 2;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(shown) << "the dialog did not open";

        EXPECT_EQ(CallPlayer("org.mpris.MediaPlayer2.Quit"), "()");
        ASSERT_TRUE(app.Exited(15000)) << "Quit under the dialog ends the application";
        EXPECT_EQ(app.ExitStatus(), 0);
        EXPECT_TRUE(wxFileExists(presets + wxS("0000 Silence.hwp"))) << "the delete was not confirmed";
        const auto settings = ReadTextFile(presets + wxS("Hushwell_EasyModeSettings.xml"));
        ASSERT_TRUE(settings) << "the closing sequence wrote the settings";
        EXPECT_NE(settings->find("0000 Silence"), std::string::npos) << *settings;
    }
}

// The media controls are served by the window's own thread, so their answers show whether
// it is free: hostile clients of the instance socket (silent ones, a length announced and
// never sent, a flood of bytes) must not hold it up. The old server zero-filled announced
// lengths and read floods on that thread, freezing it for seconds or for good.
TEST(MediaControlsTest, TheWindowAnswersWhileHostileClientsHoldTheInstanceSocket)
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a session bus (run under dbus-run-session)";
    ScratchFolder scratch;
    ASSERT_TRUE(RememberSilentPreset(scratch / wxS("data")));
    RunningHushwell app(scratch.Path(), (scratch / wxS("sound.raw")).utf8_string());
    ASSERT_FALSE(app.AwaitWindow().empty());
    ASSERT_TRUE(AwaitBusName());

    const std::string socketPath = (scratch / wxS("run/Hushwell/Hushwell.socket")).utf8_string();
    // The flood's own connection first, so that the connection cap does not refuse it.
    const pid_t flood = fork();
    ASSERT_GE(flood, 0);
    if (flood == 0) {
        execlp("python3", "python3", "-c",
               "import socket,sys\n"
               "s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])\n"
               "hogs=[socket.socket(socket.AF_UNIX) for i in range(20)]\n"
               "[h.connect(sys.argv[1]) for h in hogs]\n"
               "hogs[0].send(b'\\xff\\xff\\xff\\xff\\x01')\n"
               "try:\n"
               "  [s.send(b'x'*(1<<20)) for i in range(100)]\n"
               "except OSError: pass\n"
               "import time; time.sleep(6)\n",
               socketPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    long slowestMs = 0;
    for (int probe = 0; probe < 20; ++probe) {
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(PlaybackStatus(), "(<'Playing'>,)");
        const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - asked)
                                              .count());
        slowestMs = std::max(slowestMs, ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    int status = 0;
    waitpid(flood, &status, 0);
    // Generous for a loaded machine (each probe starts a gdbus process); a frozen window
    // takes seconds or never answers.
    EXPECT_LT(slowestMs, 2000) << "the slowest answer of the window's thread, in ms";
    RecordProperty("slowest_answer_ms", static_cast<int>(slowestMs));
}

} // namespace

