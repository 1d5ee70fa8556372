#include "Core.h"

#include "Decoder.h"
#include "Feeder.h"
#include "MixGraph.h"
#include "Mixer.h"
#include "Playlist.h"
#include "SdlOutput.h"
#include "SoundObject.h"
#include "WakeSignal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace hwsound::detail {

namespace {

// ~0.74 s at 44.1 kHz: enough to ride out a busy machine's scheduling hiccups.
constexpr std::size_t ringFrames = 32768;
// Decoded when a channel starts, so unpausing is heard in the next device period.
constexpr std::size_t primeFrames = 8192;
// The streaming thread tops rings up to this, at most passWorkFrames per voice a pass
// so that a control call never waits long for the mutex.
constexpr std::size_t fillFrames = ringFrames - ringFrames / 8;
constexpr std::size_t passWorkFrames = 8192;
constexpr int maxChannelsLimit = 4096;
constexpr int maxSubSounds = 1 << 20;
// How often a running device is checked for loss when no callback wakes the thread.
constexpr int deviceCheckMilliseconds = 250;
// A device silent this long is closed until something is audible again: SDL wakes a
// paused device every period. Long enough that pause and resume in quick succession
// keep the device open.
constexpr int parkAfterMilliseconds = 5000;
// Gain changes, pause and stop fade over this long.
constexpr double rampSeconds = 0.005;

// Equal-power gains (left, right) for a direction; sin folds a source behind the
// listener onto the front, which two speakers cannot tell apart.
void PanGains(float azimuth, float* left, float* right)
{
    const float p = std::sin(azimuth);
    const float theta = (p + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    *left = std::cos(theta);
    *right = std::sin(theta);
}

} // namespace

struct Core::State {
    struct VoiceControl {
        std::uint32_t generation = 0;  // 0: no channel here
        std::shared_ptr<SoundObject> sound;
        std::unique_ptr<Feeder> feeder;
        bool is3D = false;
        Vector position;
        Vector velocity;
        float spread = 0.0f;
        float volume = 1.0f;
        bool paused = false;
    };
    struct GroupControl {
        std::uint32_t generation = 0;  // 0: free slot
        std::string name;
    };
    struct SoundSlot {
        std::uint32_t generation = 0;  // 0: free slot
        std::shared_ptr<SoundObject> object;
    };

    std::mutex mutex;  // the control mutex; never taken by the device callback
    std::uint32_t lastGeneration = 0;

    OutputType output = OutputType::AUTODETECT;
    int mixRate = 44100;
    unsigned blockFrames = 1024;
    bool initialised = false;

    int maxChannels = 0;
    std::unique_ptr<Voice[]> voices;
    std::vector<VoiceControl> voiceControl;
    std::unique_ptr<GroupNode[]> groups;
    std::vector<GroupControl> groupControl;
    std::vector<SoundSlot> sounds;

    Mixer mixer;
    SdlOutput device;
    bool deviceRunning = false;
    std::chrono::steady_clock::time_point silentSince;  // when the device last stopped
    WakeSignal wake;
    std::thread streamer;
    bool quit = false;

    std::uint64_t deviceReopens = 0;
    std::uint64_t channelsEndedByError = 0;

    std::uint32_t nextGeneration()
    {
        if (++lastGeneration == 0)
            ++lastGeneration;
        return lastGeneration;
    }

    // ---- lookups ----
    int findVoice(std::uint32_t slot, std::uint32_t generation)
    {
        if (!initialised || generation == 0 || slot >= static_cast<std::uint32_t>(maxChannels))
            return -1;
        reclaimDone();
        if (voiceControl[slot].generation != generation)
            return -1;
        return voices[slot].phase.load(std::memory_order_acquire) == Active ? static_cast<int>(slot) : -1;
    }
    int findGroup(std::uint32_t slot, std::uint32_t generation)
    {
        if (!initialised || generation == 0 || slot >= groupControl.size())
            return -1;
        return groupControl[slot].generation == generation ? static_cast<int>(slot) : -1;
    }
    std::shared_ptr<SoundObject> findSound(std::uint32_t slot, std::uint32_t generation)
    {
        if (!initialised || generation == 0 || slot >= sounds.size())
            return nullptr;
        return sounds[slot].generation == generation ? sounds[slot].object : nullptr;
    }

    // ---- voices ----

    // True when no mixing can be in progress outside this mutex: then a voice can be
    // finished at once instead of waiting for its fade.
    bool mixerIdle() const { return output == OutputType::NOSOUND || !deviceRunning || !device.isOpen(); }

    void stopVoice(int index)
    {
        Voice& voice = voices[index];
        // Nothing feeds a voice that is not Active: let go of its file now, before a
        // new channel of the same sound opens it again.
        if (voiceControl[index].feeder)
            voiceControl[index].feeder->finish();
        int expected = Active;
        if (mixerIdle()) {
            voice.phase.store(Done, std::memory_order_release);
            reclaimDone();
        } else {
            voice.phase.compare_exchange_strong(expected, Stopping, std::memory_order_acq_rel);
        }
    }

    // Returns voices the mixer let go of to the free pool.
    void reclaimDone()
    {
        for (int i = 0; i < maxChannels; ++i) {
            Voice& voice = voices[i];
            if (voice.phase.load(std::memory_order_acquire) != Done)
                continue;
            VoiceControl& control = voiceControl[i];
            if (control.feeder)
                control.feeder->finish();
            control.feeder.reset();
            if (control.sound && control.sound->voice == i)
                control.sound->voice = -1;
            control.sound.reset();
            control.generation = 0;
            voice.phase.store(Free, std::memory_order_release);
        }
    }

    void updatePan(int index)
    {
        const VoiceControl& control = voiceControl[index];
        Voice& voice = voices[index];
        const bool mono = voice.ring.channels() == 1;
        float pan[4];
        if (!control.is3D) {
            if (mono) {
                pan[0] = 1.0f, pan[1] = 0.0f, pan[2] = 1.0f, pan[3] = 0.0f;
            } else {
                pan[0] = 1.0f, pan[1] = 0.0f, pan[2] = 0.0f, pan[3] = 1.0f;
            }
        } else {
            const Vector& p = control.position;
            const float distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            const float azimuth = distance > 1e-6f ? std::atan2(p.x, p.z) : 0.0f;
            const float attenuation = distance <= 1.0f ? 1.0f : 1.0f / distance;
            if (mono) {
                float l = 0.0f, r = 0.0f;
                PanGains(azimuth, &l, &r);
                pan[0] = l * attenuation, pan[1] = 0.0f, pan[2] = r * attenuation, pan[3] = 0.0f;
            } else {
                const float half = control.spread * std::numbers::pi_v<float> / 360.0f;
                float ll = 0.0f, lr = 0.0f, rl = 0.0f, rr = 0.0f;
                PanGains(azimuth - half, &ll, &lr);  // where the left channel goes
                PanGains(azimuth + half, &rl, &rr);  // where the right channel goes
                pan[0] = ll * attenuation, pan[1] = rl * attenuation;
                pan[2] = lr * attenuation, pan[3] = rr * attenuation;
            }
        }
        for (int k = 0; k < 4; ++k)
            voice.pan[k].store(pan[k], std::memory_order_relaxed);
    }

    // Decodes into one voice's ring; marks its end when the sound has no more.
    // Returns true when the voice wants more work.
    bool feed(int index, std::size_t want, std::size_t work)
    {
        Voice& voice = voices[index];
        VoiceControl& control = voiceControl[index];
        if (!control.feeder || voice.endOfData.load(std::memory_order_relaxed))
            return false;
        const Feeder::Status status = control.feeder->fill(voice.ring, want, work);
        if (status == Feeder::Status::Ended || status == Feeder::Status::Failed) {
            if (status == Feeder::Status::Failed)
                ++channelsEndedByError;
            control.feeder->finish();
            voice.endOfData.store(true, std::memory_order_release);
            return false;
        }
        return status == Feeder::Status::More;
    }

    // ---- device ----

    bool anythingAudible() const
    {
        for (int i = 0; i < maxChannels; ++i) {
            const Voice& voice = voices[i];
            const int phase = voice.phase.load(std::memory_order_acquire);
            if (phase == Stopping)
                return true;
            if (phase == Active &&
                (!voice.paused.load(std::memory_order_relaxed) || !voice.silent.load(std::memory_order_acquire)))
                return true;
        }
        return false;
    }

    // Runs the device while something is audible. Control calls only start it
    // (allowStop false); the streaming thread also stops it once all is silent.
    void updateDevice(bool allowStop)
    {
        if (output != OutputType::AUTODETECT)
            return;
        const bool audible = anythingAudible();
        if (audible && !deviceRunning) {
            if (device.lost() && device.reopen() == OK)
                ++deviceReopens;
            // Without a device now, the streaming thread keeps trying to get one back.
            device.setRunning(true);
            deviceRunning = true;
        } else if (!audible && deviceRunning && allowStop) {
            device.setRunning(false);  // returns once the callback is not running
            deviceRunning = false;
            silentSince = std::chrono::steady_clock::now();
        }
    }

    static void DeviceCallback(void* user, float* out, unsigned frames)
    {
        auto* self = static_cast<State*>(user);
        if (self->mixer.mix(out, frames))
            self->wake.post();
    }

    void streamLoop()
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            reclaimDone();
            bool more = false;
            for (int i = 0; i < maxChannels && !quit; ++i) {
                if (voices[i].phase.load(std::memory_order_acquire) != Active)
                    continue;
                more = feed(i, fillFrames, passWorkFrames) || more;
                // Let a waiting control call in between two voices' decoding.
                lock.unlock();
                lock.lock();
            }
            if (deviceRunning && device.lost()) {
                if (device.reopen() == OK)
                    ++deviceReopens;
            }
            updateDevice(true);
            const bool running = deviceRunning;
            const bool parkable = !running && device.isOpen() && !device.parked();
            if (parkable && std::chrono::steady_clock::now() - silentSince >=
                                std::chrono::milliseconds(parkAfterMilliseconds))
                device.park();
            const bool parkLater = parkable && !device.parked();
            lock.unlock();
            if (!more) {
                if (running)
                    wake.waitFor(deviceCheckMilliseconds);
                else if (parkLater)
                    wake.waitFor(parkAfterMilliseconds);
                else
                    wake.wait();
            }
            lock.lock();
        }
    }

    // Frees everything made since init (control mutex held, no thread running).
    void teardown()
    {
        device.close();
        deviceRunning = false;
        for (int i = 0; i < maxChannels; ++i) {
            if (voiceControl[i].feeder)
                voiceControl[i].feeder->finish();
        }
        voiceControl.clear();
        voices.reset();
        for (SoundSlot& slot : sounds) {
            if (slot.object)
                slot.object->released = true;
        }
        sounds.clear();
        groupControl.clear();
        groups.reset();
        maxChannels = 0;
        initialised = false;
    }

    void releaseObject(const std::shared_ptr<SoundObject>& object);
};

void Core::State::releaseObject(const std::shared_ptr<SoundObject>& object)
{
    // Stop whatever plays it: the object itself, or a parent whose chain holds it
    // (that chain skips it from now on).
    if (object->voice >= 0 && voices[object->voice].phase.load(std::memory_order_acquire) == Active)
        stopVoice(object->voice);
    object->released = true;
    if (object->parent) {
        for (auto& slot : object->parent->slots) {
            if (slot.get() == object.get())
                slot.reset();
        }
        object->parent = nullptr;
    }
    for (auto& child : object->slots) {
        if (child) {
            child->parent = nullptr;
            releaseObject(child);
        }
    }
    for (SoundSlot& slot : sounds) {
        if (slot.object == object) {
            slot.object.reset();
            slot.generation = 0;
        }
    }
}

Core::Core() : state_(std::make_unique<State>()) {}

Core::~Core()
{
    systemClose();
}

// ---- system ----------------------------------------------------------------------

Result Core::systemSetOutput(OutputType output)
{
    std::lock_guard lock(state_->mutex);
    if (state_->initialised)
        return ERR_INITIALIZED;
    if (output != OutputType::AUTODETECT && output != OutputType::NOSOUND)
        return ERR_INVALID_PARAM;
    state_->output = output;
    return OK;
}

Result Core::systemSetSoftwareFormat(int sampleRate)
{
    std::lock_guard lock(state_->mutex);
    if (state_->initialised)
        return ERR_INITIALIZED;
    if (sampleRate < 8000 || sampleRate > 192000)
        return ERR_INVALID_PARAM;
    state_->mixRate = sampleRate;
    return OK;
}

Result Core::systemSetDSPBufferSize(unsigned frames)
{
    std::lock_guard lock(state_->mutex);
    if (state_->initialised)
        return ERR_INITIALIZED;
    if (frames < 64 || frames > 8192)
        return ERR_INVALID_PARAM;
    state_->blockFrames = frames;
    return OK;
}

Result Core::systemInit(int maxChannels, InitFlags, void*)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (s.initialised)
        return ERR_INITIALIZED;
    if (maxChannels < 1 || maxChannels > maxChannelsLimit)
        return ERR_INVALID_PARAM;
    try {
        s.voices = std::make_unique<Voice[]>(static_cast<std::size_t>(maxChannels));
        s.voiceControl.clear();
        s.voiceControl.resize(static_cast<std::size_t>(maxChannels));
        s.groups = std::make_unique<GroupNode[]>(Mixer::maxGroups);
        s.groupControl.assign(1, State::GroupControl{});
    } catch (const std::bad_alloc&) {
        s.voices.reset();
        s.voiceControl.clear();
        return ERR_MEMORY;
    }
    s.maxChannels = maxChannels;
    s.groupControl[0].generation = s.nextGeneration();
    s.groupControl[0].name = "master";
    s.groups[0].parent.store(-1);
    s.mixer.configure(s.voices.get(), maxChannels, s.groups.get(),
                      static_cast<int>(std::lround(s.mixRate * rampSeconds)));
    s.mixer.groupCount.store(1, std::memory_order_release);
    s.initialised = true;
    if (s.output == OutputType::AUTODETECT) {
        if (s.device.open(s.mixRate, s.blockFrames, &State::DeviceCallback, &s) != OK) {
            s.teardown();
            return ERR_OUTPUT_INIT;
        }
        s.silentSince = std::chrono::steady_clock::now();
        s.quit = false;
        s.streamer = std::thread([&s] { s.streamLoop(); });
    }
    return OK;
}

Result Core::systemGetMasterChannelGroup(ChannelGroup* group)
{
    std::lock_guard lock(state_->mutex);
    if (!group)
        return ERR_INVALID_PARAM;
    if (!state_->initialised)
        return ERR_UNINITIALIZED;
    *group = ChannelGroup(weak_from_this(), 0, state_->groupControl[0].generation);
    return OK;
}

Result Core::systemCreateChannelGroup(const char* name, ChannelGroup* group)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (!group)
        return ERR_INVALID_PARAM;
    if (!s.initialised)
        return ERR_UNINITIALIZED;
    std::size_t slot = 1;
    while (slot < s.groupControl.size() && s.groupControl[slot].generation != 0)
        ++slot;
    if (slot >= static_cast<std::size_t>(Mixer::maxGroups))
        return ERR_MEMORY;
    if (slot == s.groupControl.size())
        s.groupControl.emplace_back();
    s.groupControl[slot].generation = s.nextGeneration();
    s.groupControl[slot].name = name ? name : "";
    s.groups[slot].volume.store(1.0f, std::memory_order_relaxed);
    s.groups[slot].parent.store(0, std::memory_order_relaxed);
    s.mixer.groupCount.store(static_cast<int>(s.groupControl.size()), std::memory_order_release);
    *group = ChannelGroup(weak_from_this(), static_cast<std::uint32_t>(slot), s.groupControl[slot].generation);
    return OK;
}

Result Core::systemCreateStream(const char* name, Mode mode, const CreateSoundExInfo* exinfo, Sound* sound)
{
    if (!sound)
        return ERR_INVALID_PARAM;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->initialised)
            return ERR_UNINITIALIZED;
    }
    // The file work happens outside the control mutex: it touches nothing shared.
    auto object = std::make_shared<SoundObject>();
    object->mode = mode;
    if (mode & OPENUSER) {
        if (!exinfo || exinfo->cbsize != static_cast<int>(sizeof(CreateSoundExInfo)) || exinfo->numsubsounds < 0 ||
            exinfo->numsubsounds > maxSubSounds || exinfo->numchannels < 0 || exinfo->numchannels > 2 ||
            exinfo->defaultfrequency < 0)
            return ERR_INVALID_PARAM;
        object->kind = SoundObject::Kind::Parent;
        object->type = SOUND_TYPE_USER;
        object->format = exinfo->format;
        object->channels = exinfo->numchannels ? exinfo->numchannels : 2;
        object->slots.resize(static_cast<std::size_t>(exinfo->numsubsounds));
    } else {
        if (!name || !*name)
            return ERR_INVALID_PARAM;
        if (exinfo && exinfo->cbsize != static_cast<int>(sizeof(CreateSoundExInfo)))
            return ERR_INVALID_PARAM;
        object->path = name;
        bool audio = true;
        const PlaylistFormat playlistFormat = PlaylistFormatOf(object->path);
        if (playlistFormat != PlaylistFormat::None) {
            PlaylistContent content;
            const Result result = ReadPlaylistFile(object->path, playlistFormat, &content);
            if (result != OK)
                return result;
            if (content.recognised) {
                object->kind = SoundObject::Kind::Playlist;
                object->type = SOUND_TYPE_PLAYLIST;
                object->entries = std::move(content.entries);
                audio = false;
            } else if (!content.binary) {
                // Text, but not a playlist: opened so the caller can say so.
                object->kind = SoundObject::Kind::NotPlaylist;
                object->type = SOUND_TYPE_UNKNOWN;
                audio = false;
            }
        }
        if (audio) {
            const Result result = Decoder::open(object->path, &object->decoder);
            if (result != OK)
                return result;
            // Decode the first block now, so a file that opens but cannot be decoded
            // fails here rather than as silence later.
            const DecoderInfo& info = object->decoder->info();
            std::vector<float> probe(1024 * static_cast<std::size_t>(info.channels));
            if (object->decoder->read(probe.data(), 1024) == 0 && object->decoder->failed())
                return ERR_FILE_BAD;
            if (!object->decoder->rewind())
                return ERR_FILE_COULDNOTSEEK;
            object->kind = SoundObject::Kind::File;
            object->type = info.type;
            object->format = info.format;
            object->channels = info.channels;
            object->bits = info.bits;
        }
    }

    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (!s.initialised)
        return ERR_UNINITIALIZED;
    std::size_t slot = 0;
    while (slot < s.sounds.size() && s.sounds[slot].generation != 0)
        ++slot;
    if (slot == s.sounds.size())
        s.sounds.emplace_back();
    s.sounds[slot].generation = s.nextGeneration();
    s.sounds[slot].object = std::move(object);
    *sound = Sound(weak_from_this(), static_cast<std::uint32_t>(slot), s.sounds[slot].generation);
    return OK;
}

Result Core::systemPlaySound(int channelIndex, const Sound& sound, bool paused, Channel* channel)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (!channel)
        return ERR_INVALID_PARAM;
    if (!s.initialised)
        return ERR_UNINITIALIZED;
    if (!sound || !Owns(sound))
        return ERR_INVALID_HANDLE;
    const std::shared_ptr<SoundObject> object = s.findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    if (object->kind == SoundObject::Kind::Playlist || object->kind == SoundObject::Kind::NotPlaylist)
        return ERR_UNSUPPORTED;
    if (object->parent)
        return ERR_SUBSOUNDS;
    if (channelIndex != CHANNEL_FREE && (channelIndex < 0 || channelIndex >= s.maxChannels))
        return ERR_INVALID_PARAM;

    s.reclaimDone();
    // A stream has one read position: playing it again restarts it on the new channel.
    if (object->voice >= 0 && s.voices[object->voice].phase.load(std::memory_order_acquire) == Active)
        s.stopVoice(object->voice);

    auto feeder = std::make_unique<Feeder>();
    const Result started = feeder->start(object, s.mixRate);
    if (started != OK)
        return started;

    int index = channelIndex;
    if (index == CHANNEL_FREE) {
        for (int i = 0; i < s.maxChannels && index < 0; ++i) {
            if (s.voices[i].phase.load(std::memory_order_acquire) == Free)
                index = i;
        }
        if (index < 0 && s.mixerIdle()) {
            // Channels still fading out are finished at once when nothing mixes.
            for (int i = 0; i < s.maxChannels; ++i) {
                if (s.voices[i].phase.load(std::memory_order_acquire) == Stopping)
                    s.voices[i].phase.store(Done, std::memory_order_release);
            }
            s.reclaimDone();
            for (int i = 0; i < s.maxChannels && index < 0; ++i) {
                if (s.voices[i].phase.load(std::memory_order_acquire) == Free)
                    index = i;
            }
        }
        if (index < 0)
            return ERR_CHANNEL_ALLOC;
    } else {
        if (s.voices[index].phase.load(std::memory_order_acquire) == Active)
            s.stopVoice(index);
        if (s.voices[index].phase.load(std::memory_order_acquire) == Stopping && s.mixerIdle()) {
            s.voices[index].phase.store(Done, std::memory_order_release);
            s.reclaimDone();
        }
        if (s.voices[index].phase.load(std::memory_order_acquire) != Free)
            return ERR_CHANNEL_ALLOC;
    }

    Voice& voice = s.voices[index];
    State::VoiceControl& control = s.voiceControl[index];
    try {
        if (voice.ring.capacity() == 0)
            voice.ring.allocate(ringFrames, 2);
    } catch (const std::bad_alloc&) {
        return ERR_MEMORY;
    }
    voice.ring.reset(feeder->ringChannels());
    voice.paused.store(paused, std::memory_order_relaxed);
    voice.volume.store(1.0f, std::memory_order_relaxed);
    voice.group.store(0, std::memory_order_relaxed);
    voice.endOfData.store(false, std::memory_order_relaxed);
    // A channel started paused has nothing to fade: it is silent from the start, so
    // it does not wake the device.
    voice.silent.store(paused, std::memory_order_relaxed);
    std::fill(voice.gain, voice.gain + 4, 0.0f);
    std::fill(voice.target, voice.target + 4, 0.0f);
    voice.rampLeft = 0;
    voice.started = false;

    control = State::VoiceControl{};
    control.generation = s.nextGeneration();
    control.sound = object;
    control.feeder = std::move(feeder);
    control.is3D = (object->mode & MODE_3D) != 0;
    control.paused = paused;
    s.updatePan(index);
    object->voice = index;

    // Prime the ring before the mixer can see the voice.
    s.feed(index, primeFrames, primeFrames);

    voice.phase.store(Active, std::memory_order_release);
    s.updateDevice(false);
    s.wake.post();
    *channel = Channel(weak_from_this(), static_cast<std::uint32_t>(index), control.generation);
    return OK;
}

Result Core::systemGetChannelsPlaying(int* channels)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (!channels)
        return ERR_INVALID_PARAM;
    if (!s.initialised)
        return ERR_UNINITIALIZED;
    s.reclaimDone();
    int count = 0;
    for (int i = 0; i < s.maxChannels; ++i)
        count += s.voices[i].phase.load(std::memory_order_acquire) == Active ? 1 : 0;
    *channels = count;
    return OK;
}

Result Core::systemGetStats(Stats* stats)
{
    if (!stats)
        return ERR_INVALID_PARAM;
    int playing = 0;
    const Result result = systemGetChannelsPlaying(&playing);
    if (result != OK)
        return result;
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    stats->underruns = s.mixer.underruns.load(std::memory_order_relaxed);
    stats->mixBlocks = s.mixer.blocks.load(std::memory_order_relaxed);
    stats->framesMixed = s.mixer.frames.load(std::memory_order_relaxed);
    stats->deviceReopens = s.deviceReopens;
    stats->channelsEndedByError = s.channelsEndedByError;
    stats->deviceFrames = s.device.isOpen() ? s.device.periodFrames() : 0;
    stats->deviceRate = s.device.isOpen() ? s.device.rate() : 0;
    stats->mixRate = s.mixRate;
    stats->channelsPlaying = playing;
    stats->deviceRunning = s.deviceRunning;
    return OK;
}

Result Core::systemRenderOffline(float* out, unsigned frames)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (!s.initialised)
        return ERR_UNINITIALIZED;
    if (s.output != OutputType::NOSOUND)
        return ERR_UNSUPPORTED;
    if (!out && frames > 0)
        return ERR_INVALID_PARAM;
    s.reclaimDone();
    unsigned done = 0;
    while (done < frames) {
        const unsigned block = std::min(s.blockFrames, frames - done);
        // Decode here, on the caller's thread, until every ring can cover the block:
        // offline output never drops data, whatever decoding costs.
        for (int i = 0; i < s.maxChannels; ++i) {
            if (s.voices[i].phase.load(std::memory_order_acquire) != Active)
                continue;
            // Short of the block, a voice is topped up to the fill level in one turn, as
            // the streaming thread does: long turns keep one decoder's tables in cache
            // instead of switching between all decoders every few thousand frames.
            while (s.voices[i].ring.readable() < block && s.feed(i, std::max<std::size_t>(block, fillFrames), ringFrames)) {
            }
        }
        s.mixer.mix(out + 2 * static_cast<std::size_t>(done), block);
        done += block;
    }
    s.reclaimDone();
    return OK;
}

Result Core::systemClose()
{
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (!s.initialised)
            return OK;
        s.quit = true;
    }
    s.wake.post();
    if (s.streamer.joinable())
        s.streamer.join();
    std::lock_guard lock(s.mutex);
    if (s.initialised)
        s.teardown();
    return OK;
}

bool Core::Owns(const HandleBase& handle) const
{
    const std::weak_ptr<const Core> self = weak_from_this();
    return !self.owner_before(handle.core_) && !handle.core_.owner_before(self);
}

// ---- channel groups --------------------------------------------------------------

Result Core::channelGroupAddGroup(const ChannelGroup& group, const ChannelGroup& child)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int parent = s.findGroup(group.slot_, group.generation_);
    if (parent < 0)
        return ERR_INVALID_HANDLE;
    if (!child || !Owns(child))
        return ERR_INVALID_HANDLE;
    const int node = s.findGroup(child.slot_, child.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    if (node == 0 || node == parent)
        return ERR_INVALID_PARAM;
    for (int up = parent; up >= 0; up = s.groups[up].parent.load(std::memory_order_relaxed)) {
        if (up == node)
            return ERR_INVALID_PARAM;  // would make a cycle
    }
    s.groups[node].parent.store(parent, std::memory_order_relaxed);
    return OK;
}

Result Core::channelGroupSetVolume(const ChannelGroup& group, float volume)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int node = s.findGroup(group.slot_, group.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    if (std::isnan(volume))
        return ERR_INVALID_PARAM;
    s.groups[node].volume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
    return OK;
}

Result Core::channelGroupGetVolume(const ChannelGroup& group, float* volume)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int node = s.findGroup(group.slot_, group.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = s.groups[node].volume.load(std::memory_order_relaxed);
    return OK;
}

Result Core::channelGroupOverridePaused(const ChannelGroup& group, bool paused)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int node = s.findGroup(group.slot_, group.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    s.reclaimDone();
    for (int i = 0; i < s.maxChannels; ++i) {
        if (s.voices[i].phase.load(std::memory_order_acquire) != Active)
            continue;
        bool below = false;
        int up = s.voices[i].group.load(std::memory_order_relaxed);
        for (int depth = 0; up >= 0 && depth < Mixer::maxGroups && !below; ++depth) {
            below = up == node;
            up = s.groups[up].parent.load(std::memory_order_relaxed);
        }
        if (below) {
            s.voices[i].paused.store(paused, std::memory_order_relaxed);
            s.voiceControl[i].paused = paused;
        }
    }
    if (!paused)
        s.updateDevice(false);
    s.wake.post();
    return OK;
}

Result Core::channelGroupRelease(const ChannelGroup& group)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int node = s.findGroup(group.slot_, group.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    if (node == 0)
        return ERR_INVALID_PARAM;
    for (int i = 0; i < s.maxChannels; ++i) {
        if (s.voices[i].group.load(std::memory_order_relaxed) == node)
            s.voices[i].group.store(0, std::memory_order_relaxed);
    }
    for (std::size_t g = 1; g < s.groupControl.size(); ++g) {
        if (s.groups[g].parent.load(std::memory_order_relaxed) == node)
            s.groups[g].parent.store(0, std::memory_order_relaxed);
    }
    s.groupControl[static_cast<std::size_t>(node)].generation = 0;
    s.groupControl[static_cast<std::size_t>(node)].name.clear();
    return OK;
}

// ---- sounds ----------------------------------------------------------------------

Result Core::soundGetFormat(const Sound& sound, SoundType* type, SoundFormat* format, int* channels, int* bits)
{
    std::lock_guard lock(state_->mutex);
    const auto object = state_->findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    if (type)
        *type = object->type;
    if (format)
        *format = object->format;
    if (channels)
        *channels = object->channels;
    if (bits)
        *bits = object->bits;
    return OK;
}

Result Core::soundGetTag(const Sound& sound, const char* name, int index, Tag* tag)
{
    std::lock_guard lock(state_->mutex);
    const auto object = state_->findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    if (!tag || index < 0)
        return ERR_INVALID_PARAM;
    if (object->kind != SoundObject::Kind::Playlist)
        return ERR_TAGNOTFOUND;
    if (name) {
        const std::string_view wanted(name);
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (wanted.size() != 4 || !std::equal(wanted.begin(), wanted.end(), "file", [&](char a, char b) { return lower(a) == b; }))
            return ERR_TAGNOTFOUND;
    }
    if (static_cast<std::size_t>(index) >= object->entries.size())
        return ERR_TAGNOTFOUND;
    tag->name = "FILE";
    tag->data = object->entries[static_cast<std::size_t>(index)];
    return OK;
}

Result Core::soundSetSubSound(const Sound& sound, int index, const Sound& subSound)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const auto parent = s.findSound(sound.slot_, sound.generation_);
    if (!parent)
        return ERR_INVALID_HANDLE;
    if (parent->kind != SoundObject::Kind::Parent)
        return ERR_SUBSOUNDS;
    if (index < 0 || static_cast<std::size_t>(index) >= parent->slots.size())
        return ERR_INVALID_PARAM;
    std::shared_ptr<SoundObject>& slot = parent->slots[static_cast<std::size_t>(index)];
    if (!subSound) {
        if (slot)
            slot->parent = nullptr;
        slot.reset();
        return OK;
    }
    if (!Owns(subSound))
        return ERR_INVALID_HANDLE;
    const auto child = s.findSound(subSound.slot_, subSound.generation_);
    if (!child)
        return ERR_INVALID_HANDLE;
    if (child == slot)
        return OK;
    if (child->kind != SoundObject::Kind::File || child->parent || child->voice >= 0)
        return ERR_SUBSOUNDS;
    if (slot)
        slot->parent = nullptr;
    slot = child;
    child->parent = parent.get();
    // It waits for its turn without holding a file open.
    child->decoder.reset();
    return OK;
}

Result Core::soundSetSubSoundSentence(const Sound& sound, const int* list, int count)
{
    std::lock_guard lock(state_->mutex);
    const auto parent = state_->findSound(sound.slot_, sound.generation_);
    if (!parent)
        return ERR_INVALID_HANDLE;
    if (parent->kind != SoundObject::Kind::Parent)
        return ERR_SUBSOUNDS;
    if (count < 0 || (!list && static_cast<std::size_t>(count) > parent->slots.size()))
        return ERR_INVALID_PARAM;
    std::vector<int> sentence;
    for (int i = 0; i < count; ++i) {
        const int slot = list ? list[i] : i;
        if (slot < 0 || static_cast<std::size_t>(slot) >= parent->slots.size())
            return ERR_INVALID_PARAM;
        sentence.push_back(slot);
    }
    parent->sentence = std::move(sentence);
    parent->hasSentence = true;
    return OK;
}

Result Core::soundGetNumSubSounds(const Sound& sound, int* count)
{
    std::lock_guard lock(state_->mutex);
    const auto object = state_->findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    if (!count)
        return ERR_INVALID_PARAM;
    *count = static_cast<int>(object->slots.size());
    return OK;
}

Result Core::soundRelease(const Sound& sound)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const auto object = s.findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    s.reclaimDone();
    s.releaseObject(object);
    return OK;
}

// ---- channels --------------------------------------------------------------------

Result Core::channelSetPaused(const Channel& channel, bool paused)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.findVoice(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    s.voices[index].paused.store(paused, std::memory_order_relaxed);
    s.voiceControl[index].paused = paused;
    if (!paused)
        s.updateDevice(false);
    s.wake.post();
    return OK;
}

Result Core::channelGetPaused(const Channel& channel, bool* paused)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.findVoice(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    if (!paused)
        return ERR_INVALID_PARAM;
    *paused = s.voices[index].paused.load(std::memory_order_relaxed);
    return OK;
}

Result Core::channelSetVolume(const Channel& channel, float volume)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.findVoice(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    if (std::isnan(volume))
        return ERR_INVALID_PARAM;
    s.voiceControl[index].volume = std::clamp(volume, 0.0f, 1.0f);
    s.voices[index].volume.store(s.voiceControl[index].volume, std::memory_order_relaxed);
    return OK;
}

Result Core::channelGetVolume(const Channel& channel, float* volume)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.findVoice(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = s.voiceControl[index].volume;
    return OK;
}

Result Core::channelSetChannelGroup(const Channel& channel, const ChannelGroup& group)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.findVoice(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    int node = 0;
    if (group) {
        if (!Owns(group))
            return ERR_INVALID_HANDLE;
        node = s.findGroup(group.slot_, group.generation_);
        if (node < 0)
            return ERR_INVALID_HANDLE;
    }
    s.voices[index].group.store(node, std::memory_order_relaxed);
    return OK;
}

Result Core::channelSet3DAttributes(const Channel& channel, const Vector* position, const Vector* velocity)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.findVoice(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    State::VoiceControl& control = s.voiceControl[index];
    if (!control.is3D)
        return ERR_NEEDS3D;
    const auto finite = [](const Vector* v) {
        return !v || (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
    };
    if (!finite(position) || !finite(velocity))
        return ERR_INVALID_PARAM;
    if (position)
        control.position = *position;
    if (velocity)
        control.velocity = *velocity;
    s.updatePan(index);
    return OK;
}

Result Core::channelSet3DSpread(const Channel& channel, float angle)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.findVoice(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    State::VoiceControl& control = s.voiceControl[index];
    if (!control.is3D)
        return ERR_NEEDS3D;
    if (!(angle >= 0.0f && angle <= 360.0f))
        return ERR_INVALID_PARAM;
    control.spread = angle;
    s.updatePan(index);
    return OK;
}

Result Core::channelStop(const Channel& channel)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.findVoice(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    s.stopVoice(index);
    s.wake.post();
    return OK;
}

Result Core::channelIsPlaying(const Channel& channel, bool* playing)
{
    std::lock_guard lock(state_->mutex);
    *playing = state_->findVoice(channel.slot_, channel.generation_) >= 0;
    return OK;
}

} // namespace hwsound::detail
