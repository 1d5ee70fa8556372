// The whole application, as a user starts it: the real executable on the test display
// with the sound recorded by SDL's disk output. A user's content folder holds two
// generated tones; the keyboard opens Advanced mode and selects the first, the
// recording must carry that tone, and Alt+P must silence it.

#include "SoundFixtures.h"
#include "TestSupport.h"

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

constexpr int mixRate = 44100; // the sound layer's rate; SDL records float stereo at it
constexpr double lowTone = 441.0;
constexpr double highTone = 882.0;

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Runs an xdotool command line and returns its first output line.
std::string XDoTool(const std::string& arguments)
{
    std::string line;
    if (FILE* pipe = popen(("xdotool " + arguments + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        if (fgets(buffer, sizeof buffer, pipe))
            line = buffer;
        pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// The left channel of the last `frames` frames recorded so far.
std::vector<float> RecordedTail(const std::string& path, long frames)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : 0;
    const std::streamoff bytes = static_cast<std::streamoff>(frames) * 2 * sizeof(float);
    std::vector<float> left;
    if (size < bytes)
        return left;
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
    file.seekg((size / 8) * 8 - bytes);
    file.read(reinterpret_cast<char*>(stereo.data()), bytes);
    for (long f = 0; f < frames; ++f)
        left.push_back(stereo[static_cast<std::size_t>(f) * 2]);
    return left;
}

double Peak(const std::vector<float>& samples)
{
    double peak = 0.0;
    for (float s : samples)
        peak = std::max(peak, static_cast<double>(std::abs(s)));
    return peak;
}

// Waits up to `milliseconds` for the recording's last quarter second to satisfy
// `holds`; returns that quarter second (empty when nothing was recorded in time).
template <typename Holds>
std::vector<float> AwaitRecording(const std::string& path, Holds holds, int milliseconds = 8000)
{
    std::vector<float> tail;
    for (int waited = 0; waited <= milliseconds; waited += 100) {
        tail = RecordedTail(path, mixRate / 4);
        if (!tail.empty() && holds(tail))
            return tail;
        Sleep(100);
    }
    return tail;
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

class RunningHushwell {
public:
    RunningHushwell(const ScratchFolder& scratch, const std::string& recording)
    {
        const std::string root = scratch.Path().utf8_string();
        for (const char* folder : {"/home", "/config", "/run"})
            mkdir((root + folder).c_str(), 0700);
        pid = fork();
        if (pid == 0) {
            setenv("HOME", (root + "/home").c_str(), 1);
            setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
            const std::string executable = (HushwellBinDir() + "/hushwell").utf8_string();
            execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~RunningHushwell()
    {
        if (pid > 0 && !Exited(0)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Waits up to `milliseconds` for the process to end; true when it has.
    bool Exited(int milliseconds)
    {
        for (int waited = 0;; waited += 20) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return true;
            }
            if (waited >= milliseconds)
                return false;
            Sleep(20);
        }
    }
    pid_t Pid() const { return pid; }
    int status = 0;

private:
    pid_t pid = -1;
};

TEST(EndToEnd, AKeyboardSelectionIsHeardAndAltPSilencesIt)
{
    ScratchFolder scratch;
    const std::string voices = (scratch / "data/Hushwell/Hushwell_Content/Voices").utf8_string();
    ASSERT_TRUE(wxFileName::Mkdir(wxString::FromUTF8(voices), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // Digits first, so these two lead the sorted list whatever the installed content is.
    WriteTone(voices + "/0001 Low Hum.wav", lowTone);
    WriteTone(voices + "/0002 High Hum.wav", highTone);
    const std::string recording = (scratch / "sound.raw").utf8_string();

    RunningHushwell app(scratch, recording);
    ASSERT_GT(app.Pid(), 0);
    std::string window;
    for (int tries = 0; tries < 100 && window.empty(); ++tries) {
        Sleep(100);
        window = XDoTool("search --onlyvisible --pid " + std::to_string(app.Pid()) + " --name '^Hushwell$'");
    }
    ASSERT_FALSE(window.empty()) << "the main window did not appear";
    XDoTool("windowactivate --sync " + window);
    const auto silent = [](const std::vector<float>& tail) { return Peak(tail) < 1e-4; };
    const auto sounding = [](const std::vector<float>& tail) { return Peak(tail) > 0.05; };
    const std::vector<float> atStart = AwaitRecording(recording, silent);
    ASSERT_FALSE(atStart.empty()) << "nothing was recorded";
    EXPECT_TRUE(silent(atStart)) << "nothing is selected at start";

    // Focus starts on the preset chooser: three tabs reach the mode button, three more
    // (help, close) the Voices list, whose first entry Space selects.
    XDoTool("key Tab Tab Tab space");
    Sleep(500);
    XDoTool("key Tab Tab Tab space");
    const std::vector<float> playing = AwaitRecording(recording, sounding);
    EXPECT_TRUE(sounding(playing)) << "the selected file is not heard";
    EXPECT_GT(TonePower(playing, lowTone), 20.0 * TonePower(playing, highTone))
        << "the recording carries the selected file";

    XDoTool("key alt+p");
    EXPECT_TRUE(silent(AwaitRecording(recording, silent))) << "Alt+P pauses the mix";

    // The window manager turns Alt+F4 into a close request; a key press lost on the
    // way is sent again, a window that ignores it is not.
    bool exited = false;
    for (int attempt = 0; attempt < 3 && !exited; ++attempt) {
        XDoTool("windowactivate --sync " + window + " key alt+F4");
        exited = app.Exited(3000);
    }
    ASSERT_TRUE(exited) << "the application ends when its window closes";
    EXPECT_TRUE(WIFEXITED(app.status) && WEXITSTATUS(app.status) == 0)
        << (WIFSIGNALED(app.status) ? "killed by signal " + std::to_string(WTERMSIG(app.status))
                                    : "exit status " + std::to_string(WEXITSTATUS(app.status)));
}

} // namespace
