#include "AudioEngine.h"

#include "Catalogs.h"
#include "FileKinds.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

constexpr const char* reportCaption = "Hushwell";
constexpr int maxChannels = 128;
// The device period. A sound server keeps about one period queued and wakes server and
// client several times per period, so a longer period costs less on both sides (on a
// PulseAudio sink: 1024 frames ~6 % CPU and ~340 wake-ups/s for 8 streams, 2048 about
// two thirds of that, 4096 about a third), but a change is heard up to a period plus
// the server's own buffer later: at 2048 frames within ~90 ms, at 4096 up to ~170 ms,
// past the 150 ms a control may take to be heard.
constexpr unsigned devicePeriodFrames = 2048;
constexpr const char* clusterGroupNames[clusterCount] = {"Voices", "Music", "Sound_Effects"};

// Volume 0..10 to linear gain, in single precision as the sliders always had it.
float Gain(int volume)
{
    return static_cast<float>(volume) * 0.1f;
}

// Mode bits for every stream of a track of `cluster`.
hwsound::Mode TrackMode(ClusterId cluster)
{
    if (cluster == clusterVoices)
        return hwsound::LOOP_NORMAL | hwsound::MODE_3D | hwsound::SOFTWARE; // 0x52
    return hwsound::LOOP_NORMAL;                                            // 0x2
}

std::string Hex8(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// The code's text and, when the layer said more, its reason.
std::string FailureReason(hwsound::Result result)
{
    std::string text = hwsound::ErrorString(result);
    const std::string& detail = hwsound::LastErrorDetail();
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

// How many times a list of failures names files before it only counts the rest.
constexpr int failuresNamed = 5;

} // namespace

void CAudioEngine::PlaylistFailures::Add(const std::string& entry, const std::string& reason)
{
    if (++count <= failuresNamed)
        named.push_back("\"" + entry + "\": " + reason);
}

std::string CAudioEngine::PlaylistFailures::Text(const std::string& playlist, int entries) const
{
    std::string text = Printf(TrPlural("Error: Playlist file \n\"%s\" \nhas %d of %d entry that cannot be played:",
                                       "Error: Playlist file \n\"%s\" \nhas %d of %d entries that cannot be played:",
                                       static_cast<unsigned long>(entries)),
                              playlist.c_str(), count, entries);
    for (const std::string& line : named)
        text += "\n" + line;
    if (count > failuresNamed)
        text += Printf(Tr("\nand %d more."), count - failuresNamed);
    return text;
}

CAudioEngine::CAudioEngine(AudioOutput output_)
    : output(output_), reporter(MakeStderrAudioReporter())
{
}

CAudioEngine::~CAudioEngine()
{
    Shutdown();
}

void CAudioEngine::SetReporter(AudioReporter newReporter)
{
    reporter = newReporter ? std::move(newReporter) : MakeStderrAudioReporter();
}

void CAudioEngine::Report(AudioReportKind kind, const std::string& text)
{
    reporter(kind, kind == AudioReportKind::MessageBox ? reportCaption : "", text);
}

const char* CAudioEngine::LayerName()
{
    return "Hushwell sound layer";
}

unsigned CAudioEngine::LayerVersion()
{
    return hwsound::VERSION;
}

unsigned CAudioEngine::MinimumLayerVersion()
{
    // The oldest layer with every operation and behaviour this engine uses.
    return 0x00010000;
}

bool CAudioEngine::Initialize()
{
    if (CheckResult(hwsound::System_Create(&system)))
        return false;

    unsigned version = 0;
    if (CheckResult(system.getVersion(&version)))
        return false;
    if (version < MinimumLayerVersion()) {
        Report(AudioReportKind::MessageBox,
               Printf(Tr("Bad installation: %s %s is the wrong version. Hushwell requires %s %s."), LayerName(),
                      Hex8(version).c_str(), LayerName(), Hex8(MinimumLayerVersion()).c_str()));
        return false;
    }

    if (output == AudioOutput::Offline && CheckResult(system.setOutput(hwsound::OutputType::NOSOUND)))
        return false;
    if (output == AudioOutput::Device && CheckResult(system.setDSPBufferSize(devicePeriodFrames)))
        return false;
    // The report carries the layer's reason: for a device that cannot be opened, SDL's.
    if (const hwsound::Result started = system.init(maxChannels, hwsound::INIT_NORMAL, nullptr);
        started != hwsound::OK) {
        Report(AudioReportKind::MessageBox,
               Printf(Tr("Audio API error %d: "), static_cast<int>(started)) + FailureReason(started));
        Report(AudioReportKind::ErrorLog, Tr("Failed to initialize the sound layer."));
        return false;
    }

    bool groupsMade = !CheckResult(system.getMasterChannelGroup(&masterGroup));
    for (int c = 0; groupsMade && c < clusterCount; ++c)
        groupsMade = !CheckResult(system.createChannelGroup(clusterGroupNames[c], &clusterGroups[c]));
    for (int c = 0; groupsMade && c < clusterCount; ++c)
        groupsMade = !CheckResult(masterGroup.addGroup(clusterGroups[c]));
    if (!groupsMade) {
        Report(AudioReportKind::ErrorLog, "Failed to initialize the sound layer's channel groups.");
        return false;
    }
    // An owner that asked to hear of failures deals with them on its thread; without
    // one, offline failures are told at the end of the Render call that met them.
    CheckResult(system.setFailureNotice([this] {
        if (failureNotice)
            failureNotice();
        else if (output == AudioOutput::Offline)
            failuresWaiting = true;
    }));
    return true;
}

std::string CAudioEngine::OutputName()
{
    hwsound::OutputInfo info;
    if (!system || system.getOutput(&info) != hwsound::OK)
        return {};
    return info.name;
}

bool CAudioEngine::OutputGone()
{
    hwsound::OutputInfo info;
    return system && system.getOutput(&info) == hwsound::OK && info.gone;
}

void CAudioEngine::SetMediaName(const std::string& name)
{
    if (system)
        system.setMediaName(name.c_str());
}

void CAudioEngine::SetFailureNotice(std::function<void()> notice)
{
    failureNotice = std::move(notice);
}

void CAudioEngine::ReportPlaybackFailures(const std::function<void(const CAudioTrackId&)>& ended)
{
    std::vector<hwsound::PlaybackFailure> failures;
    if (!system || system.getPlaybackFailures(&failures) != hwsound::OK || failures.empty())
        return;
    std::string text;
    for (const hwsound::PlaybackFailure& failure : failures) {
        std::string track = "a track";
        for (const auto& [sound, path] : trackPaths) {
            if (sound.sameAs(failure.sound))
                track = "\"" + path + "\"";
        }
        if (!text.empty())
            text += "\n";
        if (failure.ended) {
            text += Printf(Tr("%s has stopped: it failed while playing."), track.c_str());
            // The owner lets go of the track before the user reads why.
            if (ended)
                ended(failure.sound);
        } else {
            text += Printf(TrPlural("%s plays on without %d file that fails:", "%s plays on without %d files that fail:",
                                    static_cast<unsigned long>(failure.count)),
                           track.c_str(), failure.count);
        }
        for (const std::string& file : failure.files)
            text += "\n" + file;
        const int unnamed = failure.count - static_cast<int>(failure.files.size());
        if (unnamed > 0)
            text += Printf(Tr("\nand %d more."), unnamed);
    }
    Report(AudioReportKind::MessageBox, text);
}

bool CAudioEngine::IsTrack(const CAudioTrack& track, const CAudioTrackId& id)
{
    return track.sound.sameAs(id);
}

void CAudioEngine::Shutdown()
{
    for (hwsound::ChannelGroup& group : clusterGroups) {
        if (group)
            CheckResult(group.release());
        group = {};
    }
    // The master group belongs to the system.
    masterGroup = {};
    trackPaths.clear();
    if (system) {
        CheckResult(system.close());
        CheckResult(system.release());
    }
    // Cleared, so that a second Shutdown (the destructor after an early one) does nothing.
    system = {};
}

void CAudioEngine::GetVersionString(std::string& text)
{
    text = LayerName();
    unsigned version = 0;
    if (!CheckResult(system.getVersion(&version))) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s %x", text.c_str(), version);
        text = buffer;
    }
}

bool CAudioEngine::CheckResult(hwsound::Result result)
{
    if (result == hwsound::OK)
        return false;
    std::string text = Printf(Tr("Audio API error %d: "), static_cast<int>(result));
    if (const char* meaning = hwsound::ErrorString(result))
        text += meaning;
    Report(AudioReportKind::MessageBox, text);
    return true;
}

bool CAudioEngine::SetPaused(bool paused)
{
    if (!masterGroup)
        return false;
    return !CheckResult(masterGroup.overridePaused(paused));
}

bool CAudioEngine::SetClusterVolume(ClusterId cluster, int volume)
{
    if (cluster < 0 || cluster >= clusterCount)
        return false;
    // A group missing after a failed start answers ERR_INVALID_HANDLE, reported.
    return CheckResult(clusterGroups[static_cast<std::size_t>(cluster)].setVolume(Gain(volume)));
}

void CAudioEngine::SetMasterVolume(int volume)
{
    masterVolume = volume;
    if (masterGroup)
        CheckResult(masterGroup.setVolume(Gain(volume) * static_cast<float>(masterFade)));
}

void CAudioEngine::SetMasterFade(double factor)
{
    masterFade = std::clamp(factor, 0.0, 1.0);
    SetMasterVolume(masterVolume);
}

std::string CAudioEngine::FailureText(hwsound::Result result, const std::string& path)
{
    std::string text = Printf(Tr("Audio API error %d: "), static_cast<int>(result)) + hwsound::ErrorString(result);
    text += "\n\"" + path + "\"";
    const std::string& detail = hwsound::LastErrorDetail();
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

bool CAudioEngine::CheckOpen(hwsound::Result result, const std::string& path)
{
    if (result == hwsound::OK)
        return false;
    Report(AudioReportKind::MessageBox, FailureText(result, path));
    return true;
}

hwsound::Sound CAudioEngine::OpenPlaylist(const std::string& path, hwsound::Mode mode)
{
    hwsound::Sound list;
    if (CheckOpen(system.createStream(path.c_str(), hwsound::DEFAULT, nullptr, &list), path))
        return {};
    hwsound::SoundType type = hwsound::SOUND_TYPE_UNKNOWN;
    if (CheckResult(list.getFormat(&type))) {
        list.release();
        return {};
    }
    if (type != hwsound::SOUND_TYPE_PLAYLIST) {
        Report(AudioReportKind::MessageBox, Printf(Tr("Error: Playlist file \n\"%s\" \nis not a valid playlist."), path.c_str()));
        list.release();
        return {};
    }

    // Entries are the "FILE" tags 0, 1, ... up to the first that is missing.
    int count = 0;
    for (hwsound::Tag tag; list.getTag("FILE", count, &tag) == hwsound::OK;)
        ++count;

    hwsound::CreateSoundExInfo description;
    description.numchannels = 2;
    description.defaultfrequency = 44100;
    description.format = hwsound::SOUND_FORMAT_PCM16;
    description.numsubsounds = count;
    hwsound::Sound parent;
    if (CheckResult(system.createStream(nullptr, mode | hwsound::OPENUSER, &description, &parent))) {
        list.release();
        return {};
    }

    // Entries that fail are told in one report, however many there are.
    PlaylistFailures failures;
    for (int i = 0; i < count; ++i) {
        hwsound::Tag tag;
        if (list.getTag("FILE", i, &tag) != hwsound::OK) {
            failures.Add("entry " + std::to_string(i + 1), "it cannot be read from the playlist");
            continue;
        }
        const std::string entryPath = PlaylistEntryPath(path, tag.data);
        // A NUL (a file:// entry with %00) would cut the name short and open another file.
        if (entryPath.find('\0') != std::string::npos) {
            failures.Add(tag.data.substr(0, tag.data.find('\0')) + "%00...",
                         "the name holds a NUL character (%00), which no file name can hold");
            continue;
        }
        if (IsPlaylistFile(entryPath)) {
            failures.Add(entryPath, "it is a playlist itself, and a playlist cannot play inside another playlist");
            continue;
        }
        // Opened and checked when its turn comes: a playlist of 100,000 entries starts
        // at once, and what fails then is reported by ReportPlaybackFailures.
        hwsound::Sound entry;
        const hwsound::Result opened =
            system.createStream(entryPath.c_str(), mode | hwsound::DEFER_OPEN, nullptr, &entry);
        if (opened != hwsound::OK) {
            failures.Add(entryPath, FailureReason(opened));
            continue;
        }
        // A stream the parent did not take is still ours to free.
        const hwsound::Result taken = parent.setSubSound(i, entry);
        if (taken != hwsound::OK) {
            failures.Add(entryPath, FailureReason(taken));
            entry.release();
        }
    }
    if (failures.count > 0)
        Report(AudioReportKind::MessageBox, failures.Text(path, count));
    // A chain that cannot be set still lets the entries that opened be heard, or
    // fails with its own report when the track starts.
    CheckResult(parent.setSubSoundSentence(nullptr, count));
    list.release();
    return parent;
}

std::vector<std::string> CAudioEngine::PlaylistEntryPaths(const std::string& path)
{
    std::vector<std::string> entries;
    hwsound::Sound list;
    if (!IsPlaylistFile(path) || system.createStream(path.c_str(), hwsound::DEFAULT, nullptr, &list) != hwsound::OK)
        return entries;
    hwsound::Tag tag;
    for (int i = 0; list.getTag("FILE", i, &tag) == hwsound::OK; ++i)
        entries.push_back(PlaylistEntryPath(path, tag.data));
    list.release();
    return entries;
}

std::unique_ptr<CAudioTrack> CAudioEngine::PlayTrack(const std::string& path, ClusterId cluster, bool startPaused)
{
    const hwsound::Mode mode = TrackMode(cluster);

    hwsound::Sound sound;
    if (IsPlaylistFile(path)) {
        sound = OpenPlaylist(path, mode);
        if (!sound)
            return nullptr;
    } else if (CheckOpen(system.createStream(path.c_str(), mode, nullptr, &sound), path)) {
        return nullptr;
    }

    hwsound::Channel channel;
    if (CheckResult(system.playSound(hwsound::CHANNEL_FREE, sound, true, &channel))) {
        sound.release();
        return nullptr;
    }

    hwsound::Result placed = hwsound::OK;
    if (cluster >= 0 && cluster < clusterCount) {
        if (cluster == clusterVoices) {
            const hwsound::Vector origin;
            CheckResult(channel.set3DAttributes(&origin, &origin));
            CheckResult(channel.set3DSpread(180.0f));
        }
        const hwsound::ChannelGroup& group = clusterGroups[static_cast<std::size_t>(cluster)];
        // The layer reads a null group as the master; a cluster group missing after a
        // failed start must fail instead, as every call on a missing handle does.
        placed = group ? channel.setChannelGroup(group) : hwsound::ERR_INVALID_HANDLE;
    }
    if (CheckResult(placed)) {
        channel.stop();
        sound.release();
        return nullptr;
    }

    if (!startPaused && CheckResult(channel.setPaused(false))) {
        channel.stop();
        sound.release();
        return nullptr;
    }

    std::unique_ptr<CAudioTrack> track(new (std::nothrow) CAudioTrack{channel, sound});
    if (!track) {
        channel.stop();
        sound.release();
        return track;
    }
    trackPaths.emplace_back(sound, path);
    return track;
}

void CAudioEngine::StopTrack(std::unique_ptr<CAudioTrack> track)
{
    if (!track)
        return;
    if (track->channel) {
        // A channel whose file failed while playing has ended already; stopping it
        // again would only tell the user about a handle they never saw.
        bool playing = false;
        if (track->channel.isPlaying(&playing) == hwsound::OK && playing)
            CheckResult(track->channel.stop());
    }
    // Frees a playlist's entries with their parent.
    if (track->sound)
        CheckResult(track->sound.release());
    trackPaths.erase(std::remove_if(trackPaths.begin(), trackPaths.end(),
                                    [&](const auto& known) { return known.first.sameAs(track->sound); }),
                     trackPaths.end());
}

bool CAudioEngine::Render(float* out, long frames)
{
    constexpr long chunk = 1 << 16;
    for (long done = 0; done < frames; done += chunk) {
        const long count = frames - done < chunk ? frames - done : chunk;
        if (CheckResult(system.renderOffline(out + done * 2, static_cast<unsigned>(count))))
            return false;
    }
    if (failuresWaiting) {
        failuresWaiting = false;
        ReportPlaybackFailures({});
    }
    return true;
}

hwsound::Stats CAudioEngine::LayerStats()
{
    hwsound::Stats stats;
    if (system.getStats(&stats) != hwsound::OK)
        stats = {};
    return stats;
}

int CAudioEngine::MixRate()
{
    return LayerStats().mixRate;
}

std::uint64_t CAudioEngine::UnderrunCount()
{
    return LayerStats().underruns;
}
