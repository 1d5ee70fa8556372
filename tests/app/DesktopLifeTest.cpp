// Hushwell on a real desktop, end to end: what each kind of start does to a running
// Hushwell, the end of a session by signal, the settings saved while it runs, the
// media controls stepping through presets and setting the volume, and the tray in its
// forms. The real executable on the test display and on a private session bus (the
// test runs under dbus-run-session), driven as the desktop would drive it.

#include "RunningApp.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string Settings(const std::string& preset, int volume)
{
    return "<?xml version=\"1.0\"?>\n<HushwellEasyModeSettings version=\"1.0\">\n\t<preset>" + preset
           + "</preset>\n\t<masterVolume>" + std::to_string(volume) + "</masterVolume>\n</HushwellEasyModeSettings>";
}

std::string GDBus(const std::string& arguments)
{
    return FirstLineOf("gdbus " + arguments);
}

std::string PlayerCall(const std::string& method, const std::string& arguments = "")
{
    return GDBus("call --session --dest org.mpris.MediaPlayer2.hushwell --object-path /org/mpris/MediaPlayer2 "
                 "--method " + method + " " + arguments);
}

std::string PlayerProperty(const std::string& name)
{
    return PlayerCall("org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2.Player " + name);
}

bool SetVolume(double volume)
{
    char value[32];
    std::snprintf(value, sizeof value, "%.2f", volume);
    return PlayerCall("org.freedesktop.DBus.Properties.Set",
                      std::string("org.mpris.MediaPlayer2.Player Volume '<") + value + ">'")
           == "()";
}

// The bus's Volume as a number (gdbus prints it as "(<0.5>,)").
double VolumeRead()
{
    const std::string answer = PlayerProperty("Volume");
    const std::size_t open = answer.find('<');
    return open == std::string::npos ? -1.0 : std::atof(answer.c_str() + open + 1);
}

bool AwaitBusName()
{
    for (int tries = 0; tries < 100; ++tries) {
        if (GDBus("call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                  "--method org.freedesktop.DBus.NameHasOwner org.mpris.MediaPlayer2.hushwell") == "(true,)")
            return true;
        Sleep(100);
    }
    return false;
}

std::string Title()
{
    return FirstLineOf("playerctl --player=hushwell metadata xesam:title");
}

bool AwaitTitle(const std::string& wanted)
{
    for (int waited = 0; waited < 5000; waited += 100) {
        if (Title() == wanted)
            return true;
        Sleep(100);
    }
    return false;
}

// A user whose Voices hold the hum, with a preset "0001 Hum" that plays it and the
// silent preset "0000 Silence"; the next start shows `remembered`.
struct HumUser {
    explicit HumUser(const std::string& remembered = "0000 Silence", const std::string& config = "")
    {
        const wxString voices = scratch / wxS("data/Hushwell/Hushwell_Content/Voices");
        EXPECT_TRUE(wxFileName::Mkdir(voices, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        WriteHum((voices + wxS("/0001 Hum.wav")).utf8_string());
        EXPECT_TRUE(RememberSilentPreset(scratch / wxS("data")));
        EXPECT_TRUE(WriteTextFile(Presets() + "0001 Hum.hwp",
                                  "<HushwellPreset isFactoryPreset=\"false\"><Voices><fileName>0001 Hum</fileName>"
                                  "<volume>10</volume></Voices><Music><volume>10</volume></Music>"
                                  "<SoundEffects><volume>10</volume></SoundEffects></HushwellPreset>"));
        EXPECT_TRUE(WriteTextFile(SettingsPath(), "<preset>" + remembered + "</preset><masterVolume>5</masterVolume>"));
        EXPECT_TRUE(wxFileName::Mkdir(scratch / wxS("config"), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        if (!config.empty())
            EXPECT_TRUE(WriteTextFile(scratch / wxS("config/Hushwell.conf"), config));
    }
    wxString Presets() const { return scratch / wxS("data/Hushwell/Hushwell_Content/Presets/"); }
    wxString SettingsPath() const { return Presets() + "Hushwell_EasyModeSettings.xml"; }
    std::string SettingsText() const { return ReadTextFile(SettingsPath()).value_or("(none)"); }
    std::string Recording(const char* name) const { return (scratch / wxString::FromUTF8(name)).utf8_string(); }

    ScratchFolder scratch;
};

// One more start of `hushwell` for the same user: its exit status and everything it
// printed (standard output and error).
struct StartResult {
    int status = -1;
    std::string output;
};

StartResult StartOnce(const HumUser& user, const std::string& arguments)
{
    const std::string root = user.scratch.Path().utf8_string();
    const std::string command = "env HOME='" + root + "/home' XDG_DATA_HOME='" + root + "/again-data' XDG_CONFIG_HOME='"
                                + root + "/config' XDG_RUNTIME_DIR='" + root + "/run' SDL_AUDIODRIVER=disk "
                                + "SDL_DISKAUDIOFILE='" + root + "/again.raw' '"
                                + (HushwellBinDir() + "/hushwell").utf8_string() + "' " + arguments + " 2>&1";
    StartResult result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            result.output += buffer;
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

bool WindowIconic(const std::string& window)
{
    return FirstLineOf("xprop -id " + window + " WM_STATE | grep 'window state'").find("Iconic") != std::string::npos;
}

// ---- What a start does to the running Hushwell.

enum class Effect { Nothing, Toggles, Shows };

struct StartCase {
    const char* arguments;
    int status;
    const char* says;  // a part of what it prints, "" for nothing
    Effect effect;
};

const StartCase startCases[] = {
    {"--help", 0, "Usage:", Effect::Nothing},
    {"--version", 0, "Hushwell 1.", Effect::Nothing},
    {"--frobnicate", 2, "unknown option '--frobnicate'", Effect::Nothing},
    {"stray-argument", 2, "Usage:", Effect::Nothing},
    {"", 0, "", Effect::Toggles},
    {"", 0, "", Effect::Toggles},
    {"--hidden", 0, "", Effect::Nothing},
    {"--show", 0, "", Effect::Shows},
};

TEST(DesktopLifeTest, EachKindOfStartDoesItsOwnThingToTheRunningHushwell)
{
    HumUser user;
    const std::string recording = user.Recording("first.raw");
    RunningHushwell first(user.scratch.Path(), recording);
    const std::string window = first.AwaitWindow();
    ASSERT_FALSE(window.empty());
    PlayFirstVoice(window, recording);
    ASSERT_TRUE(Sounding(AwaitRecording(recording, Sounding)));

    bool sounding = true;
    for (const StartCase& c : startCases) {
        SCOPED_TRACE(std::string("hushwell ") + c.arguments);
        if (c.effect == Effect::Shows) {
            XDoTool("windowminimize --sync " + window);
            ASSERT_TRUE(first.AwaitWindow(1000).empty()) << "minimised first";
        }
        const StartResult result = StartOnce(user, c.arguments);
        EXPECT_EQ(result.status, c.status);
        if (*c.says)
            EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        else
            EXPECT_EQ(result.output, "");
        EXPECT_FALSE(wxDirExists(user.scratch / wxS("again-data"))) << "a later start makes no folders";

        if (c.effect == Effect::Toggles)
            sounding = !sounding;
        else
            Sleep(1500);  // a request sent by mistake would have arrived by now
        const auto heard = sounding ? Sounding : Silent;
        EXPECT_TRUE(heard(AwaitRecording(recording, heard))) << (sounding ? "still sounding" : "silent");
        if (c.effect == Effect::Shows) {
            EXPECT_FALSE(first.AwaitWindow(5000).empty()) << "the window is shown again";
            EXPECT_FALSE(WindowIconic(window));
        }
    }
    EXPECT_FALSE(first.Exited(0));
}

// ---- The end of a session, and the settings saved on the way.

struct SignalCase {
    const char* name;
    int number;
};

const SignalCase signalCases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

TEST(DesktopLifeTest, AnEndSignalRunsTheClosingSequenceWithoutAQuestionAndExitsWithZero)
{
    for (const SignalCase& c : signalCases) {
        SCOPED_TRACE(c.name);
        HumUser user;
        const std::string recording = user.Recording("sound.raw");
        RunningHushwell app(user.scratch.Path(), recording);
        const std::string window = app.AwaitWindow();
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(AwaitBusName());
        // A custom mix, which a close by hand would ask about.
        PlayFirstVoice(window, recording);
        ASSERT_TRUE(Sounding(AwaitRecording(recording, Sounding)));
        ASSERT_TRUE(SetVolume(0.3));
        kill(app.Pid(), c.number);
        ASSERT_TRUE(app.Exited(15000)) << "no question holds the end";
        EXPECT_EQ(app.ExitStatus(), 0);
        EXPECT_EQ(user.SettingsText(), Settings("0000 Silence", 3)) << "the preset the mix came from";
        // The answer to the question was never given: the preference stays as it was.
        EXPECT_NE(ReadTextFile(user.scratch / wxS("config/Hushwell.conf")).value_or("").find("AskToSaveCustomPreset=1"),
                  std::string::npos);
        // Let the bus forget the name before the next one claims it.
        Sleep(500);
    }
}

TEST(DesktopLifeTest, TheSettingsAreSavedSoonAfterAChangeAndOnlyThen)
{
    HumUser user("0001 Hum");
    const std::string untouched = user.SettingsText();
    const std::string recording = user.Recording("sound.raw");
    RunningHushwell app(user.scratch.Path(), recording);
    ASSERT_FALSE(app.AwaitWindow().empty());
    ASSERT_TRUE(AwaitBusName());
    ASSERT_TRUE(Sounding(AwaitRecording(recording, Sounding))) << "the remembered preset plays";
    Sleep(3500);
    EXPECT_EQ(user.SettingsText(), untouched) << "nothing written while nothing changed";

    ASSERT_TRUE(SetVolume(0.7));
    Sleep(3500);
    app.Kill();  // kill -9: no closing sequence at all
    EXPECT_EQ(user.SettingsText(), Settings("0001 Hum", 7));
}

// ---- The media controls: presets stepped, the volume read and set.

TEST(DesktopLifeTest, TheMediaControlsStepThroughPresetsAndSetTheMasterVolume)
{
    HumUser user("0000 Silence", "AskToSaveCustomPreset=0\n");
    const std::string recording = user.Recording("sound.raw");
    RunningHushwell app(user.scratch.Path(), recording);
    ASSERT_FALSE(app.AwaitWindow().empty());
    ASSERT_TRUE(AwaitBusName());
    ASSERT_TRUE(AwaitTitle("0000 Silence"));
    EXPECT_EQ(PlayerProperty("CanGoNext"), "(<true>,)");
    EXPECT_EQ(PlayerProperty("CanGoPrevious"), "(<true>,)");

    // Every change is announced: a monitor on the bus sees the signals.
    const std::string monitor = user.Recording("monitor.txt");
    const pid_t watcher = fork();
    if (watcher == 0) {
        const int out = ::open(monitor.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        execlp("gdbus", "gdbus", "monitor", "--session", "--dest", "org.mpris.MediaPlayer2.hushwell",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    Sleep(1000);

    // The presets sort "0000 Silence", "0001 Hum", then the factory ones; Previous from
    // the first wraps to the last.
    EXPECT_EQ(PlayerCall("org.mpris.MediaPlayer2.Player.Next"), "()");
    EXPECT_TRUE(AwaitTitle("0001 Hum"));
    EXPECT_TRUE(Sounding(AwaitRecording(recording, Sounding))) << "the preset stepped to plays";
    EXPECT_EQ(PlayerCall("org.mpris.MediaPlayer2.Player.Previous"), "()");
    EXPECT_TRUE(AwaitTitle("0000 Silence"));
    EXPECT_TRUE(Silent(AwaitRecording(recording, Silent)));
    EXPECT_EQ(PlayerCall("org.mpris.MediaPlayer2.Player.Previous"), "()");
    Sleep(1000);
    const std::string last = Title();
    EXPECT_NE(last, "0000 Silence");
    EXPECT_NE(last, "0001 Hum");
    EXPECT_EQ(PlayerCall("org.mpris.MediaPlayer2.Player.Next"), "()");
    EXPECT_TRUE(AwaitTitle("0000 Silence")) << "Next from the last wraps to the first";

    // Volume: the master volume's 0..10 as 0..1, rounded as the slider rounds.
    EXPECT_NEAR(VolumeRead(), 0.5, 1e-9);
    struct VolumeCase {
        double asked;
        double reads;
    };
    const VolumeCase volumes[] = {{0.34, 0.3}, {0.75, 0.8}};
    for (const VolumeCase& v : volumes) {
        SCOPED_TRACE(v.asked);
        EXPECT_TRUE(SetVolume(v.asked));
        EXPECT_NEAR(VolumeRead(), v.reads, 1e-9);
    }
    Sleep(1000);
    kill(watcher, SIGTERM);
    waitpid(watcher, nullptr, 0);
    std::ifstream seen(monitor);
    const std::string signals((std::istreambuf_iterator<char>(seen)), std::istreambuf_iterator<char>());
    EXPECT_NE(signals.find("'Volume': <0.8"), std::string::npos) << signals;
    EXPECT_NE(signals.find("'xesam:title': <'0001 Hum'>"), std::string::npos) << signals;

    // The volume set from outside is the one remembered.
    EXPECT_EQ(PlayerCall("org.mpris.MediaPlayer2.Quit"), "()");
    ASSERT_TRUE(app.Exited(10000));
    EXPECT_EQ(user.SettingsText(), Settings("0000 Silence", 8));
}

// ---- The tray: a StatusNotifierItem where a watcher is on the bus, none at all.

// The stand-in for the desktop's tray host, for as long as the object lives.
class StatusNotifierHost {
public:
    explicit StatusNotifierHost(std::string record) : record(std::move(record))
    {
        pid = fork();
        if (pid == 0) {
            execl("/usr/bin/python3", "python3", SNI_HOST, "watch", this->record.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Owning the name takes the interpreter a moment.
        for (int tries = 0; tries < 100; ++tries) {
            if (GDBus("call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
                      "org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher") == "(true,)")
                break;
            Sleep(100);
        }
    }
    ~StatusNotifierHost()
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // "service path" of the registered item, waiting for it.
    std::string AwaitItem() const
    {
        for (int tries = 0; tries < 100; ++tries) {
            std::ifstream file(record);
            std::string line;
            if (std::getline(file, line) && !line.empty())
                return line;
            Sleep(100);
        }
        return {};
    }
    // What the host asks of the item (sni_host.py's verbs), its first line of answer.
    static std::string Ask(const std::string& item, const std::string& verb, const std::string& rest = "")
    {
        return FirstLineOf(std::string("/usr/bin/python3 ") + SNI_HOST + " " + verb + " " + item + " " + rest);
    }

private:
    std::string record;
    pid_t pid = -1;
};

TEST(DesktopLifeTest, WithAStatusNotifierWatcherTheTrayIsAnItemWithTheSameMenu)
{
    HumUser user("0001 Hum");
    StatusNotifierHost host(user.Recording("items.txt"));
    const std::string recording = user.Recording("sound.raw");
    RunningHushwell app(user.scratch.Path(), recording, {}, {"--hidden"});
    const std::string item = host.AwaitItem();
    ASSERT_FALSE(item.empty()) << "the item registered with the watcher";
    EXPECT_TRUE(Sounding(AwaitRecording(recording, Sounding))) << "started hidden, the remembered preset plays";
    EXPECT_TRUE(app.AwaitWindow(1500).empty()) << "and no window shows";

    EXPECT_EQ(host.Ask(item, "menu"),
              "Pause|Sleep Timer|Off|15 minutes|30 minutes|45 minutes|60 minutes|90 minutes|-|Show Hushwell|"
              "Preferences...|-|Exit");
    EXPECT_EQ(host.Ask(item, "get", "Title"), "Hushwell") << "the tooltip's first line";

    // The menu's commands act: Pause, then the menu built again says Play.
    EXPECT_EQ(host.Ask(item, "click", "'Pause'"), "clicked");
    EXPECT_TRUE(Silent(AwaitRecording(recording, Silent)));
    bool saysPlay = false;
    for (int tries = 0; tries < 50 && !saysPlay; ++tries, Sleep(100))
        saysPlay = host.Ask(item, "menu").rfind("Play|", 0) == 0;
    EXPECT_TRUE(saysPlay);

    EXPECT_EQ(host.Ask(item, "click", "'Show Hushwell'"), "clicked");
    const std::string window = app.AwaitWindow(5000);
    ASSERT_FALSE(window.empty()) << "Show Hushwell shows the window";

    // With a tray, minimising hides the window; the item's activation brings it back.
    XDoTool("windowminimize --sync " + window);
    Sleep(1000);
    EXPECT_TRUE(app.AwaitWindow(500).empty());
    EXPECT_FALSE(WindowIconic(window)) << "hidden to the tray, not left on the taskbar";
    EXPECT_EQ(host.Ask(item, "secondary"), "activated");
    EXPECT_FALSE(app.AwaitWindow(5000).empty()) << "a middle click on the item shows the window";

    EXPECT_EQ(host.Ask(item, "click", "'Exit'"), "clicked");
    ASSERT_TRUE(app.Exited(10000));
    EXPECT_EQ(app.ExitStatus(), 0);
}

TEST(DesktopLifeTest, WithoutATrayTheWindowMinimisesAndTheKeysWork)
{
    HumUser user("0001 Hum", "AskToSaveCustomPreset=0\n");
    const std::string recording = user.Recording("sound.raw");
    // No watcher on the bus and no XEmbed tray on the display: --hidden would lose the
    // window, so it shows.
    RunningHushwell app(user.scratch.Path(), recording, {}, {"--hidden"});
    const std::string window = app.AwaitWindow();
    ASSERT_FALSE(window.empty()) << "a hidden start without a tray shows the window";
    ASSERT_TRUE(Sounding(AwaitRecording(recording, Sounding)));

    // Minimised, it stays on the taskbar (iconic, not withdrawn).
    XDoTool("windowminimize --sync " + window);
    Sleep(1000);
    EXPECT_TRUE(WindowIconic(window));
    XDoTool("windowactivate --sync " + window);
    ASSERT_FALSE(app.AwaitWindow(5000).empty());
    EXPECT_FALSE(WindowIconic(window));

    // Ctrl+W puts the window away: minimised here.
    XDoTool("windowactivate --sync " + window + " key ctrl+w");
    Sleep(1000);
    EXPECT_TRUE(WindowIconic(window)) << "Ctrl+W";
    XDoTool("windowactivate --sync " + window);
    ASSERT_FALSE(app.AwaitWindow(5000).empty());

    // The keyboard's Play/Pause key while the window has the focus.
    XDoTool("windowactivate --sync " + window + " key XF86AudioPlay");
    EXPECT_TRUE(Silent(AwaitRecording(recording, Silent))) << "Play/Pause key";
    XDoTool("windowactivate --sync " + window + " key XF86AudioPlay");
    EXPECT_TRUE(Sounding(AwaitRecording(recording, Sounding)));

    // Ctrl+Q quits through the closing sequence.
    XDoTool("windowactivate --sync " + window + " key ctrl+q");
    ASSERT_TRUE(app.Exited(10000)) << "Ctrl+Q";
    EXPECT_EQ(app.ExitStatus(), 0);
    EXPECT_EQ(user.SettingsText(), Settings("0001 Hum", 5));
}

} // namespace
