#pragma once
// The real executable run end to end on the test display, as a user starts it, with
// its sound recorded by SDL's disk output (float stereo at the mix rate), and the
// tools to look at the recording and drive the window (xdotool).

#include "TestSupport.h"

#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

constexpr int recordedRate = 44100;  // the sound layer's rate; SDL records at it

// One Hushwell process for a throwaway user under `root`: HOME, XDG_DATA_HOME,
// XDG_CONFIG_HOME and XDG_RUNTIME_DIR are root's home, data, config and run folders,
// and the sound goes to `recording`. `environment` adds or replaces variables (an
// empty value removes one); `arguments` follow the program's name.
class RunningHushwell {
public:
    RunningHushwell(const wxString& root, const std::string& recording,
                    const std::map<std::string, std::string>& environment = {},
                    const std::vector<std::string>& arguments = {});
    ~RunningHushwell();  // kills a process that is still running
    RunningHushwell(const RunningHushwell&) = delete;
    RunningHushwell& operator=(const RunningHushwell&) = delete;

    // Waits up to `milliseconds` for the process to end; true when it has.
    bool Exited(int milliseconds);
    // Ends the process at once, as a crash would.
    void Kill();
    // The exit status once Exited, as a shell shows it (128 + signal when killed).
    int ExitStatus() const;
    pid_t Pid() const { return pid; }
    // The visible main window's X id (as xdotool prints it), waiting up to
    // `milliseconds`; empty when none appeared.
    std::string AwaitWindow(int milliseconds = 10000) const;

private:
    pid_t pid = -1;
    pid_t endedPid = -1;
    int status = 0;
};

// Runs a command line (through the shell, standard error dropped) and returns its
// first output line.
std::string FirstLineOf(const std::string& commandLine);
// Runs an xdotool command line and returns its first output line.
std::string XDoTool(const std::string& arguments);

// A one-second 441 Hz hum (the first entry of a user's Voices folder when named so).
void WriteHum(const std::string& path);
// Makes the next start of the user whose data folder is `dataHome` begin silent: a
// custom preset "0000 Silence" that selects nothing at full cluster volumes, remembered
// in the settings file with master volume 5. False when a file could not be written.
bool RememberSilentPreset(const wxString& dataHome);
// Advanced mode, then the first Voices entry, by keyboard as a user would: focus starts
// on the preset chooser's text, four tabs (its drop-down button is a stop of its own
// once it holds presets) reach the mode button, three more the Voices list. Waits for
// the sound device to run first: by then the window has finished starting. The Voices
// list's cursor must be on its first entry: start from a preset that selects nothing.
void PlayFirstVoice(const std::string& window, const std::string& recording);

// The left channel of the last `frames` frames recorded so far.
std::vector<float> RecordedTail(const std::string& path, long frames);
double Peak(const std::vector<float>& samples);
// Waits up to `milliseconds` for the recording's last quarter second to satisfy `holds`;
// returns that quarter second (empty when nothing was recorded in time).
std::vector<float> AwaitRecording(const std::string& path, bool (*holds)(const std::vector<float>&),
                                  int milliseconds = 8000);
inline bool Silent(const std::vector<float>& tail) { return !tail.empty() && Peak(tail) < 1e-4; }
inline bool Sounding(const std::vector<float>& tail) { return Peak(tail) > 0.05; }
