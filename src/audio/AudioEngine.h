#pragma once
// The audio engine: the sound system, one channel group per cluster under the
// master group, the whole-mix controls (master and cluster volume, pause), track
// playback and the one way the engine reports a failed sound-layer call. Free of
// window code: reports go through the reporter the owner hands in.
//
// Threads: every member runs on the thread that owns the engine (the application's
// user-interface thread; the command line's main thread). The sound layer decodes,
// mixes and plays on threads of its own; the engine makes no periodic call to it.

#include "AudioReporter.h"
#include "AudioTrack.h"
#include "ClusterId.h"

#include "SoundLayer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Names a track in a report of failures; compared with IsTrack.
using CAudioTrackId = hwsound::Sound;

// Where the mix goes.
enum class AudioOutput {
    Device,  // the default audio device, in real time
    Offline, // no device: the mix is pulled with Render (tests, hushwell-mix --out)
};

class CAudioEngine {
public:
    explicit CAudioEngine(AudioOutput output = AudioOutput::Device);
    ~CAudioEngine(); // runs Shutdown
    CAudioEngine(const CAudioEngine&) = delete;
    CAudioEngine& operator=(const CAudioEngine&) = delete;

    // Replaces the default reporter (stderr). Set it before Initialize.
    void SetReporter(AudioReporter reporter);

    // Creates and starts the sound system and the three cluster groups. True when all
    // exist; false after reporting why. Called once.
    bool Initialize();
    // Releases the groups, closes and releases the system. Runs as the destructor;
    // safe to call earlier, after which every call fails with a report.
    void Shutdown();

    // "<layer name> <version in hex>", or the layer name alone when the version
    // cannot be read (reported).
    void GetVersionString(std::string& text);

    // True when `result` is a failure; it has then been reported in a message box.
    bool CheckResult(hwsound::Result result);

    // Pauses or resumes every channel playing at the moment. True when done; false
    // before a master group exists or when the layer refused (reported).
    bool SetPaused(bool paused);
    // Volume 0..10 of one cluster. True when the layer call failed (reported); false
    // on success and, doing nothing, for a cluster id outside 0..2.
    bool SetClusterVolume(ClusterId cluster, int volume);
    // Volume 0..10 of the whole mix.
    void SetMasterVolume(int volume);
    // A factor 0..1 on the whole mix on top of its volume (1 at start), for a fade
    // that must leave the volume setting alone. Each keeps the other.
    void SetMasterFade(double factor);

    // Starts one looping track for a sound file or a playlist in the group of its
    // cluster; paused when `startPaused` (until the next SetPaused(false)). Null when
    // it did not start; the reason has been reported.
    std::unique_ptr<CAudioTrack> PlayTrack(const std::string& path, ClusterId cluster, bool startPaused);
    // Stops the track and frees it with everything it opened.
    void StopTrack(std::unique_ptr<CAudioTrack> track);

    // The files a playlist names, as PlayTrack would open them; empty for anything that
    // is not a readable playlist. Reports nothing.
    std::vector<std::string> PlaylistEntryPaths(const std::string& path);

    // What plays the sound, as the user is told it ("PulseAudio 16.1", "SDL 2.26.5
    // (alsa)"); empty offline and before Initialize.
    std::string OutputName();
    // True while no output answers: the sound server went away, or is not there yet.
    // The mix goes on and is heard once it is back.
    bool OutputGone();
    // What the desktop's sound settings show as playing (the preset shown).
    void SetMediaName(const std::string& name);

    // `notice` is called when a file fails while playing (a file deleted, cut or on
    // an unplugged drive; a playlist entry that cannot be opened when its turn comes),
    // and when the output goes away or comes back (see OutputGone):
    // on a sound-layer thread with a device, inside Render offline. It must only hand
    // over to the owner's thread, which then calls ReportPlaybackFailures. Without a
    // notice, offline failures are reported at the end of Render. Set it before
    // Initialize.
    void SetFailureNotice(std::function<void()> notice);
    // Owner's thread. Calls `ended` for each track that has ended because its file
    // failed (its owner stops it and shows it as not playing), then tells everything
    // that failed since the last call in one report, each file once.
    void ReportPlaybackFailures(const std::function<void(const CAudioTrackId&)>& ended);
    // Whether `id` (from ReportPlaybackFailures) names `track`.
    static bool IsTrack(const CAudioTrack& track, const CAudioTrackId& id);

    // Offline output only: mixes the next `frames` frames of interleaved float stereo
    // into `out` on the calling thread. False after a report when it cannot.
    bool Render(float* out, long frames);
    // The rate the mix runs at, in Hz; 0 before Initialize.
    int MixRate();
    // How often a playing channel ran out of decoded sound since Initialize.
    std::uint64_t UnderrunCount();
    // The layer's counters (underruns, blocks mixed, device period); zeros before
    // Initialize.
    hwsound::Stats LayerStats();

    // The sound layer's name as the user sees it, and its version and the oldest
    // version this engine accepts (hex digits: 4 major, 2 minor, 2 build).
    static const char* LayerName();
    static unsigned LayerVersion();
    static unsigned MinimumLayerVersion();

private:
    // The failures of one playlist's entries, told as one report: the first few
    // entries by name with their reasons, and how many more.
    struct PlaylistFailures {
        int count = 0;
        std::vector<std::string> named;
        void Add(const std::string& entry, const std::string& reason);
        std::string Text(const std::string& playlist, int entries) const;
    };

    // "Audio API error %d: <text>" followed by a line naming the file and the layer's
    // reason (libsndfile's or the system's words).
    static std::string FailureText(hwsound::Result result, const std::string& path);
    // As CheckResult, for a call that opened `path`: the report names the file and why.
    bool CheckOpen(hwsound::Result result, const std::string& path);
    // Reads a playlist's entries into a parent stream whose sub-sounds play them back
    // to back. Null when the playlist cannot be played (reported).
    hwsound::Sound OpenPlaylist(const std::string& path, hwsound::Mode mode);
    void Report(AudioReportKind kind, const std::string& text);

    hwsound::System system;
    hwsound::ChannelGroup masterGroup;
    std::array<hwsound::ChannelGroup, clusterCount> clusterGroups;

    AudioOutput output;
    AudioReporter reporter;
    int masterVolume = 10;  // the layer's master gain starts full
    double masterFade = 1.0;
    std::function<void()> failureNotice;
    bool failuresWaiting = false;  // offline: told at the end of the Render call
    // What each playing track was started from, so reports can name it.
    std::vector<std::pair<hwsound::Sound, std::string>> trackPaths;
};
