// One Hushwell per user, end to end: the real executable started again toggles the
// running one's sound and ends at once without a window, a recording or folders of its
// own; after the running one is killed outright, the next start takes its place.

#include "IpcClient.h"
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A raw connection to the running one's socket that says nothing, or says `bytes`.
int Connect(const std::string& path, const std::string& bytes = {})
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    if (!bytes.empty() && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class RunningInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RememberSilentPreset(scratch / wxS("data")));
        app = std::make_unique<RunningHushwell>(scratch.Path(), (scratch / wxS("sound.raw")).utf8_string());
        window = app->AwaitWindow();
        ASSERT_FALSE(window.empty());
        socketPath = scratch / wxS("run/Hushwell/Hushwell.socket");
    }
    void TearDown() override
    {
        for (int fd : open)
            close(fd);
    }

    IpcSendResult Send(IpcRequest request, int patienceMs = 3000)
    {
        return SendIpcRequest(socketPath, request, patienceMs);
    }

    ScratchFolder scratch;
    std::unique_ptr<RunningHushwell> app;
    std::string window;
    wxString socketPath;
    std::vector<int> open;
};

// Each play/pause toggle used to leave about 4 KB behind in the toolkit (a new tray image
// per tooltip): 3,000 toggles grew the process by some 13 MB.
TEST_F(RunningInstanceTest, ThousandsOfTogglesLeaveTheProcessAsLargeAsItWas)
{
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(Send(IpcRequest::ToggleSound), IpcSendResult::Answered);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = ResidentKiB(app->Pid());
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(Send(IpcRequest::ToggleSound), IpcSendResult::Answered) << "toggle " << i;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long after = ResidentKiB(app->Pid());
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 2048) << "KiB grown over 3,000 toggles";
}

TEST_F(RunningInstanceTest, ShowBringsAMinimisedWindowBack)
{
    XDoTool("windowminimize --sync " + window);
    const auto state = [this] { return FirstLineOf("xprop -id " + window + " WM_STATE | grep 'window state'"); };
    ASSERT_NE(state().find("Iconic"), std::string::npos) << state();
    ASSERT_EQ(Send(IpcRequest::Show), IpcSendResult::Answered);
    bool normal = false;
    for (int waited = 0; waited < 5000 && !normal; waited += 100) {
        normal = state().find("Normal") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(normal) << state();
}

// Silent connections, a length announced and never sent, and a flood of bytes: later
// starts are still answered, and a Hushwell closed meanwhile ends at once.
TEST_F(RunningInstanceTest, HostileClientsNeitherFreezeItNorKeepAClosedOneAlive)
{
    const std::string path(socketPath.utf8_str());
    for (int i = 0; i < 20; ++i)
        open.push_back(Connect(path));
    open.push_back(Connect(path, std::string("\xff\xff\xff\xff\x01", 5)));
    const int flood = Connect(path);
    ASSERT_GE(flood, 0);
    open.push_back(flood);
    const std::string megabyte(1 << 20, 'x');
    for (int i = 0; i < 100; ++i)
        if (send(flood, megabyte.data(), megabyte.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
            break;  // closed by the server long before
    // The cap and the idle time hold a later start back by a few seconds at most.
    EXPECT_EQ(Send(IpcRequest::ToggleSound, 8000), IpcSendResult::Answered);
    EXPECT_EQ(Send(IpcRequest::ToggleSound, 8000), IpcSendResult::Answered);
    EXPECT_LT(ResidentKiB(app->Pid()), 400 * 1024);

    // A silent client connected while the window closes does not keep the process.
    open.push_back(Connect(path));
    bool exited = false;
    for (int attempt = 0; attempt < 3 && !exited; ++attempt) {
        XDoTool("windowactivate --sync " + window + " key alt+F4");
        exited = app->Exited(3000);
    }
    ASSERT_TRUE(exited);
    EXPECT_EQ(app->ExitStatus(), 0);
}

// The windows of a process that are shown, the main window first when it is found.
std::vector<std::string> VisibleWindows(pid_t pid)
{
    std::vector<std::string> windows;
    if (FILE* pipe = popen(("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '.' 2>/dev/null").c_str(),
                           "r")) {
        char line[64];
        while (fgets(line, sizeof line, pipe))
            windows.emplace_back(line, strcspn(line, "\n"));
        pclose(pipe);
    }
    return windows;
}

// A preset that asks for 300 tracks, far past the 128 the sound layer can play at once:
// one box says what could not play (it used to be one box per track, 172 of them).
TEST(PresetStartTest, MoreTracksThanCanPlayAreToldInOneBox)
{
    ScratchFolder scratch;
    const wxString voices = scratch / wxS("data/Hushwell/Hushwell_Content/Voices/");
    const wxString presets = scratch / wxS("data/Hushwell/Hushwell_Content/Presets/");
    ASSERT_TRUE(wxFileName::Mkdir(voices, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(wxFileName::Mkdir(presets, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    WriteHum((voices + wxS("hum.wav")).utf8_string());
    std::string preset = "<HushwellPreset isFactoryPreset=\"false\"><Voices>";
    for (int i = 0; i < 300; ++i) {
        const std::string name = "Hum " + std::to_string(1000 + i);
        ASSERT_EQ(link((voices + wxS("hum.wav")).utf8_str(), (voices + name + ".wav").utf8_str()), 0);
        preset += "<fileName>" + name + "</fileName>";
    }
    preset += "<volume>10</volume></Voices><Music><volume>10</volume></Music>"
              "<SoundEffects><volume>10</volume></SoundEffects></HushwellPreset>";
    ASSERT_TRUE(WriteTextFile(presets + wxS("0000 Crowd.hwp"), preset));
    ASSERT_TRUE(WriteTextFile(presets + wxS("Hushwell_EasyModeSettings.xml"),
                              "<preset>0000 Crowd</preset><masterVolume>5</masterVolume>"));

    RunningHushwell app(scratch.Path(), (scratch / wxS("sound.raw")).utf8_string());
    // The box comes while the window starts; it may come before the main window shows.
    std::vector<std::string> shown;
    for (int waited = 0; waited < 20000 && shown.size() < 2; waited += 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        shown = VisibleWindows(app.Pid());
    }
    ASSERT_EQ(shown.size(), 2u) << "the main window and one box";
    // Answer whatever box is on top; no other may follow.
    for (int answered = 0; answered < 3; ++answered) {
        XDoTool("key Return");
        std::this_thread::sleep_for(std::chrono::seconds(3));
        shown = VisibleWindows(app.Pid());
        if (shown.size() <= 1)
            break;
    }
    EXPECT_EQ(shown.size(), 1u) << "a second box followed the first";
    EXPECT_FALSE(app.Exited(0));
}

// A runtime folder so deep that the socket's path cannot fit a socket address: the running
// one says once that later starts cannot reach it, and a later start says why at once and
// fails, instead of waiting and toggling nothing in silence.
TEST(InstanceTest, AnUnreachableInstanceSaysSoAndALaterStartSaysWhy)
{
    ScratchFolder scratch;
    ASSERT_TRUE(RememberSilentPreset(scratch / wxS("data")));
    const std::string deep = (scratch / wxS("run/")).utf8_string() + std::string(100, 'd');
    const std::map<std::string, std::string> environment = {{"XDG_RUNTIME_DIR", deep}};

    RunningHushwell first(scratch.Path(), (scratch / wxS("first.raw")).utf8_string(), environment);
    std::vector<std::string> shown;
    for (int waited = 0; waited < 20000 && shown.size() < 2; waited += 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        shown = VisibleWindows(first.Pid());
    }
    EXPECT_EQ(shown.size(), 2u) << "the main window and the one box that says why";

    const auto started = std::chrono::steady_clock::now();
    RunningHushwell again(scratch.Path(), (scratch / wxS("again.raw")).utf8_string(), environment);
    ASSERT_TRUE(again.Exited(8000));
    EXPECT_EQ(again.ExitStatus(), 1) << "nothing was handed over";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "no waiting for a socket that cannot be";
    EXPECT_FALSE(first.Exited(0));
}

} // namespace

