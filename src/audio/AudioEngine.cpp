#include "AudioEngine.h"

#include "FileKinds.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

constexpr const char* reportCaption = "Hushwell";
constexpr int maxChannels = 128;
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

} // namespace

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
        Report(AudioReportKind::MessageBox, std::string("Bad installation: ") + LayerName() + " " + Hex8(version) +
                                                " is the wrong version. Hushwell requires " + LayerName() + " " +
                                                Hex8(MinimumLayerVersion()) + ".");
        return false;
    }

    if (output == AudioOutput::Offline && CheckResult(system.setOutput(hwsound::OutputType::NOSOUND)))
        return false;
    if (CheckResult(system.init(maxChannels, hwsound::INIT_NORMAL, nullptr))) {
        Report(AudioReportKind::ErrorLog, "Failed to initialize the sound layer.");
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
    return true;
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
    std::string text = "Audio API error " + std::to_string(static_cast<int>(result)) + ": ";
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

hwsound::Sound CAudioEngine::OpenPlaylist(const std::string& path, hwsound::Mode mode)
{
    hwsound::Sound list;
    if (CheckResult(system.createStream(path.c_str(), hwsound::DEFAULT, nullptr, &list)))
        return {};
    hwsound::SoundType type = hwsound::SOUND_TYPE_UNKNOWN;
    if (CheckResult(list.getFormat(&type))) {
        list.release();
        return {};
    }
    if (type != hwsound::SOUND_TYPE_PLAYLIST) {
        Report(AudioReportKind::MessageBox, "Error: Playlist file \n\"" + path + "\" \nis not a valid playlist.");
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

    for (int i = 0; i < count; ++i) {
        hwsound::Tag tag;
        if (CheckResult(list.getTag("FILE", i, &tag)))
            continue;
        hwsound::Sound entry;
        if (CheckResult(system.createStream(PlaylistEntryPath(path, tag.data).c_str(), mode, nullptr, &entry)))
            continue;
        // A stream the parent did not take is still ours to free.
        if (CheckResult(parent.setSubSound(i, entry)))
            entry.release();
    }
    // A chain that cannot be set still lets the entries that opened be heard, or
    // fails with its own report when the track starts.
    CheckResult(parent.setSubSoundSentence(nullptr, count));
    list.release();
    return parent;
}

std::unique_ptr<CAudioTrack> CAudioEngine::PlayTrack(const std::string& path, ClusterId cluster, bool startPaused)
{
    const hwsound::Mode mode = TrackMode(cluster);

    hwsound::Sound sound;
    if (IsPlaylistFile(path)) {
        sound = OpenPlaylist(path, mode);
        if (!sound)
            return nullptr;
    } else if (CheckResult(system.createStream(path.c_str(), mode, nullptr, &sound))) {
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
    }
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
}

bool CAudioEngine::Render(float* out, long frames)
{
    constexpr long chunk = 1 << 16;
    for (long done = 0; done < frames; done += chunk) {
        const long count = frames - done < chunk ? frames - done : chunk;
        if (CheckResult(system.renderOffline(out + done * 2, static_cast<unsigned>(count))))
            return false;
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
