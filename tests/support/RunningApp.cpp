/*
 * Runs the built program as a child process with its own home folders, its sound going to a file
 * through SDL's disk driver. Tests then steer its window with xdotool and judge the sound by
 * polling the end of that growing file. A positive pid means the child has not been collected yet;
 * Exited and Kill collect it, and only then does ExitStatus have a result to decode.
 */
#include "RunningApp.h"

#include "SoundFixtures.h"

#include <wx/filename.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

RunningHushwell::RunningHushwell(const wxString& root, const std::string& recording,
                                 const std::map<std::string, std::string>& environment,
                                 const std::vector<std::string>& arguments)
{
    const std::string base = root.utf8_string();
    for (const char* folder : {"/home", "/config", "/run"})
        mkdir((base + folder).c_str(), 0700);
    pid = fork();
    if (pid == 0) {
        setenv("HOME", (base + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
        // These come after the defaults above, so a caller can override them. An empty value
        // removes the variable: {"HOME", ""} starts the program without HOME.
        for (const auto& [name, value] : environment) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        const std::string executable = (HushwellBinDir() + "/hushwell").utf8_string();
        // execv wants non-const pointers but does not write through them. The strings they point
        // into must live until the call, and the list must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(executable.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(executable.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process; ExitStatus then reports 127.
        _exit(127);
    }
}

RunningHushwell::~RunningHushwell()
{
    Kill();
}

bool RunningHushwell::Exited(int milliseconds)
{
    if (pid <= 0)
        return true;
    // The child is checked before the time is, so 0 ms still makes one check. With 50 ms it checks
    // at 0, 20, 40 and 60, then gives up.
    for (int waited = 0;; waited += 20) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // waitpid can collect a child only once, and the system may reuse its number
            // afterwards. Hence pid is cleared and the old number kept in endedPid.
            endedPid = pid;
            pid = -1;
            return true;
        }
        if (waited >= milliseconds)
            return false;
        Sleep(20);
    }
}

void RunningHushwell::Kill()
{
    // The test for a positive pid is essential: kill(-1, ...) would signal every process the user
    // may signal. Exited(0) first collects a child that has already ended, which keeps its own
    // status.
    if (pid > 0 && !Exited(0)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        endedPid = pid;
        pid = -1;
    }
}

int RunningHushwell::ExitStatus() const
{
    // A child ended by a signal gives 128 plus its number, as shells do: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string RunningHushwell::AwaitWindow(int milliseconds) const
{
    std::string window;
    // Nothing here collects the child, so if it dies early the loop still runs its full time and
    // returns an empty string.
    for (int waited = 0; waited < milliseconds && window.empty() && pid > 0; waited += 100) {
        Sleep(100);
        window = XDoTool("search --onlyvisible --pid " + std::to_string(pid) + " --name '^Hushwell$'");
    }
    return window;
}

std::string XDoTool(const std::string& arguments)
{
    // The text goes through a shell, so arguments with special characters need quoting, as in the
    // window search above.
    return FirstLineOf("xdotool " + arguments);
}

void WriteHum(const std::string& path)
{
    // As many frames as the rate make one second of sound: 441 full waves, peaking at 0.5.
    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, recordedRate, recordedRate, [](long frame, int) {
        return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * frame / recordedRate));
    });
}

void PlayFirstVoice(const std::string& window, const std::string& recording)
{
    AwaitRecording(recording, Silent);
    // The keys below name no window and go to whichever has the focus, so this one must be active
    // first.
    XDoTool("windowactivate --sync " + window);
    // One key at a time: the window lays itself out anew on the way to Advanced mode,
    // and its lists are laid out only once it has grown; keys sent before that would
    // walk the smaller window's controls.
    const std::string easySize = FirstLineOf("xdotool getwindowgeometry " + window + " | grep Geometry");
    for (const char* key : {"Tab", "Tab", "Tab", "Tab", "space"}) {
        XDoTool(std::string("key ") + key);
        Sleep(250);
    }
    for (int waited = 0; waited < 5000; waited += 100) {
        const std::string size = FirstLineOf("xdotool getwindowgeometry " + window + " | grep Geometry");
        // An empty answer means the query failed, not that the window has grown.
        if (!size.empty() && size != easySize)
            break;
        Sleep(100);
    }
    Sleep(300);
    for (const char* key : {"Tab", "Tab", "Tab", "space"}) {
        XDoTool(std::string("key ") + key);
        Sleep(250);
    }
}

bool RememberSilentPreset(const wxString& dataHome)
{
    const wxString presets = dataHome + wxS("/Hushwell/Hushwell_Content/Presets/");
    // The chain stops at the first failure, so the settings are written only once the preset they
    // name exists.
    return wxFileName::Mkdir(presets, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)
           && WriteTextFile(presets + wxS("0000 Silence.hwp"),
                            "<HushwellPreset isFactoryPreset=\"false\"><Voices><volume>10</volume></Voices>"
                            "<Music><volume>10</volume></Music><SoundEffects><volume>10</volume></SoundEffects>"
                            "</HushwellPreset>")
           && WriteTextFile(presets + wxS("Hushwell_EasyModeSettings.xml"),
                            "<preset>0000 Silence</preset><masterVolume>5</masterVolume>");
}

std::string FirstLineOf(const std::string& commandLine)
{
    std::string line;
    // Only the first 255 characters of the line are kept. A command that cannot start gives an
    // empty string, just like one that prints nothing.
    if (FILE* pipe = popen((commandLine + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        if (fgets(buffer, sizeof buffer, pipe))
            line = buffer;
        pclose(pipe);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::vector<float> RecordedTail(const std::string& path, long frames)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : 0;
    const std::streamoff bytes = static_cast<std::streamoff>(frames) * 2 * sizeof(float);
    std::vector<float> left;
    if (size < bytes)
        return left;
    std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
    // The program may be in the middle of writing a frame, so the end is rounded down to whole
    // 8-byte stereo frames. For 100 frames of an 8005-byte file, reading starts at 8000 - 800 =
    // 7200.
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

std::vector<float> AwaitRecording(const std::string& path, bool (*holds)(const std::vector<float>&),
                                  int milliseconds)
{
    std::vector<float> tail;
    for (int waited = 0; waited <= milliseconds; waited += 100) {
        tail = RecordedTail(path, recordedRate / 4);
        // An empty tail means the recording is still too short. It must not reach the condition,
        // because Peak of no samples is 0, the same as silence.
        if (!tail.empty() && holds(tail))
            return tail;
        Sleep(100);
    }
    // On timeout this is the last tail read, possibly empty, so callers must check the condition
    // themselves.
    return tail;
}
