// Hushwell as a native Wayland client: under weston's headless compositor, with no X
// display to fall back to, the real executable starts, plays the remembered preset
// (recorded by SDL's disk output), and a second start toggles it.

#include "RunningApp.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A headless weston for as long as the object lives, its socket in `runtime`.
class HeadlessWeston {
public:
    HeadlessWeston(const std::string& runtime, const std::string& socket)
    {
        pid = fork();
        if (pid == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const std::string socketOption = "--socket=" + socket;
            execlp("weston", "weston", "--backend=headless-backend.so", socketOption.c_str(), "--idle-time=0",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int tries = 0; tries < 100 && !ready; ++tries) {
            ready = std::filesystem::exists(runtime + "/" + socket);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~HeadlessWeston()
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    bool Ready() const { return ready; }

private:
    pid_t pid = -1;
    bool ready = false;
};

TEST(WaylandTest, StartsPlaysAndIsToggledByASecondStart)
{
    ScratchFolder scratch;
    const wxString voices = scratch / wxS("data/Hushwell/Hushwell_Content/Voices");
    ASSERT_TRUE(wxFileName::Mkdir(voices, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    WriteHum((voices + wxS("/0001 Hum.wav")).utf8_string());
    const wxString presets = scratch / wxS("data/Hushwell/Hushwell_Content/Presets/");
    ASSERT_TRUE(wxFileName::Mkdir(presets, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    ASSERT_TRUE(WriteTextFile(presets + "0001 Hum.hwp",
                              "<HushwellPreset isFactoryPreset=\"false\"><Voices><fileName>0001 Hum</fileName><volume>10</volume>"
                              "</Voices><Music><volume>10</volume></Music><SoundEffects><volume>10</volume>"
                              "</SoundEffects></HushwellPreset>"));
    ASSERT_TRUE(WriteTextFile(presets + "Hushwell_EasyModeSettings.xml",
                              "<preset>0001 Hum</preset><masterVolume>5</masterVolume>"));

    const std::string runtime = (scratch / wxS("run")).utf8_string();
    ASSERT_TRUE(wxFileName::Mkdir(scratch / wxS("run"), 0700, wxPATH_MKDIR_FULL));
    HeadlessWeston weston(runtime, "hushwell-test");
    ASSERT_TRUE(weston.Ready()) << "weston did not start";

    // No X display at all: only the Wayland socket can serve the window.
    const std::map<std::string, std::string> wayland = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", "hushwell-test"}, {"GDK_BACKEND", "wayland"}};
    const std::string recording = (scratch / wxS("sound.raw")).utf8_string();
    RunningHushwell app(scratch.Path(), recording, wayland);
    ASSERT_TRUE(Sounding(AwaitRecording(recording, Sounding, 20000))) << "it plays on Wayland";
    EXPECT_FALSE(app.Exited(0));

    for (auto heard : {Silent, Sounding}) {
        RunningHushwell again(scratch.Path(), (scratch / wxS("again.raw")).utf8_string(), wayland);
        ASSERT_TRUE(again.Exited(10000)) << "a second start ends by itself";
        EXPECT_EQ(again.ExitStatus(), 0);
        EXPECT_TRUE(heard(AwaitRecording(recording, heard))) << "and toggles the running one";
    }

    // The end of the session closes it cleanly on Wayland too.
    kill(app.Pid(), SIGTERM);
    ASSERT_TRUE(app.Exited(15000));
    EXPECT_EQ(app.ExitStatus(), 0);
}

} // namespace
