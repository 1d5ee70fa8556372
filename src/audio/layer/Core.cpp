// The system's public operations: set-up, init and close, streams, playing, counters
// and offline rendering.

#include "CoreState.h"

#include "Decoder.h"
#include "Feeder.h"
#include "Playlist.h"
#include "PulseOutput.h"
#include "SdlOutput.h"
#include "SoundObject.h"
#include "System.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace hwsound::detail {

namespace {

constexpr int maxChannelsLimit = 4096;
constexpr int maxSubSounds = 1 << 20;
// Gain changes and stops move over this long: quick, but without a click.
constexpr double rampSeconds = 0.005;
// Pause fades out and resume fades in over this long: calm, not abrupt.
constexpr double fadeSeconds = 0.3;
// A server stream can be stepped back this far (its buffer, the sink's latency and a
// margin fit with room to spare), and its rings are filled this far ahead.
constexpr double historySeconds = 4.0;
constexpr double aheadSeconds = 1.5;

std::size_t FramesOf(double seconds, int rate)
{
    return static_cast<std::size_t>(std::lround(seconds * rate));
}

// OPENUSER: a parent of `numsubsounds` empty slots, filled by setSubSound.
Result MakeParent(SoundObject& object, const CreateSoundExInfo* exinfo)
{
    if (!exinfo || exinfo->cbsize != static_cast<int>(sizeof(CreateSoundExInfo)) || exinfo->numsubsounds < 0 ||
        exinfo->numsubsounds > maxSubSounds || exinfo->numchannels < 0 || exinfo->numchannels > 2 ||
        exinfo->defaultfrequency < 0)
        return ERR_INVALID_PARAM;
    object.kind = SoundObject::Kind::Parent;
    object.type = SOUND_TYPE_USER;
    object.format = exinfo->format;
    object.channels = exinfo->numchannels ? exinfo->numchannels : 2;
    object.slots.resize(static_cast<std::size_t>(exinfo->numsubsounds));
    return OK;
}

// A file named like a playlist: its entries, or, for text that is no playlist, a
// sound that says so. `listed` stays false for a binary file, which is opened as
// audio instead.
Result ReadPlaylist(SoundObject& object, PlaylistFormat format, bool* listed)
{
    PlaylistContent content;
    std::string why;
    const Result result = ReadPlaylistFile(object.path, format, &content, &why);
    if (result != OK) {
        SetLastErrorDetail(std::move(why));
        return result;
    }
    if (content.recognised) {
        object.kind = SoundObject::Kind::Playlist;
        object.type = SOUND_TYPE_PLAYLIST;
        object.entries = std::move(content.entries);
        *listed = true;
    } else if (!content.binary) {
        // Text, but not a playlist: opened so the caller can say so.
        object.kind = SoundObject::Kind::NotPlaylist;
        object.type = SOUND_TYPE_UNKNOWN;
        *listed = true;
    }
    return OK;
}

// A sound file stream: opened, and its first block decoded, now; with DEFER_OPEN,
// checked only when it is first played (a playlist entry: when its turn comes).
Result OpenFileStream(SoundObject& object, int mixRate)
{
    object.kind = SoundObject::Kind::File;
    if (object.mode & DEFER_OPEN) {
        object.mode = object.mode & ~DEFER_OPEN;
        return OK;
    }
    std::string why;
    const Result result = Decoder::open(object.path, &object.decoder, &why);
    if (result != OK) {
        SetLastErrorDetail(std::move(why));
        return result;
    }
    const DecoderInfo& info = object.decoder->info();
    if (!CanResample(info.rate, mixRate)) {
        SetLastErrorDetail(RateRefusal(info.rate, mixRate));
        return ERR_FORMAT;
    }
    // Decode the first block now, so a file that opens but cannot be decoded fails
    // here rather than as silence later.
    std::vector<float> probe(1024 * static_cast<std::size_t>(info.channels));
    if (object.decoder->read(probe.data(), 1024) == 0 && object.decoder->failed()) {
        SetLastErrorDetail(object.decoder->errorText());
        return ERR_FILE_BAD;
    }
    if (!object.decoder->rewind()) {
        SetLastErrorDetail(object.decoder->errorText());
        return ERR_FILE_COULDNOTSEEK;
    }
    object.type = info.type;
    object.format = info.format;
    object.channels = info.channels;
    object.bits = info.bits;
    return OK;
}

} // namespace

Core::Core() : state_(std::make_unique<State>()) {}

Core::~Core()
{
    systemClose();
}

bool Core::Owns(const HandleBase& handle) const
{
    const std::weak_ptr<const Core> self = weak_from_this();
    return !self.owner_before(handle.core_) && !handle.core_.owner_before(self);
}

std::vector<VoicePool::Retired> Core::State::teardown()
{
    device.close();
    std::vector<VoicePool::Retired> closing = voices.clear();
    for (std::shared_ptr<SoundObject>& sound : handles.clear())
        closing.push_back({nullptr, std::move(sound)});
    groups.reset();
    initialised = false;
    return closing;
}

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
    SetLastErrorDetail({});
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (s.initialised)
        return ERR_INITIALIZED;
    if (maxChannels < 1 || maxChannels > maxChannelsLimit)
        return ERR_INVALID_PARAM;
    try {
        s.voices.allocate(maxChannels);
        s.groups = std::make_unique<GroupNode[]>(Mixer::maxGroups);
    } catch (const std::bad_alloc&) {
        s.voices.clear();
        return ERR_MEMORY;
    }
    s.handles.resetGroups();
    s.groups[0].parent.store(-1);
    s.mixer.configure(s.voices.voices(), maxChannels, s.groups.get(), static_cast<int>(FramesOf(rampSeconds, s.mixRate)),
                      static_cast<int>(FramesOf(fadeSeconds, s.mixRate)), s.mixRate);
    s.mixer.groupCount.store(1, std::memory_order_release);
    s.mixer.setRefillBelow(s.voices.fillFrames() / 2);
    s.initialised = true;
    if (s.output == OutputType::AUTODETECT) {
        const Result opened = s.openOutput();
        if (opened != OK) {
            s.teardown();
            return opened;
        }
        s.startStreaming();
    }
    return OK;
}

Result Core::State::openOutput()
{
    // SDL's test drivers (dummy, disk) are asked for by name: the real application
    // then runs headless, its output recorded.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!driver || !*driver) {
        auto pulse = std::make_unique<PulseOutput>(mixer, wake);
        if (pulse->open(mixRate) == OK) {
            try {
                useServerStream();
            } catch (const std::bad_alloc&) {
                return ERR_MEMORY;
            }
            device.open(std::move(pulse));
            return OK;
        }
        // No PulseAudio-protocol server: SDL reaches the sound card itself (ALSA).
        const std::string why = LastErrorDetail();
        auto sdl = std::make_unique<SdlOutput>();
        if (sdl->open(mixRate, blockFrames, &State::DeviceCallback, this) == OK) {
            device.open(std::move(sdl));
            return OK;
        }
        // Nothing answers yet (a server not started, or restarting): the stream keeps
        // trying, and plays once the server is there.
        SetLastErrorDetail(why);
        try {
            useServerStream();
        } catch (const std::bad_alloc&) {
            return ERR_MEMORY;
        }
        device.open(std::move(pulse));
        outputGoneTold = true;
        return OK;
    }
    auto sdl = std::make_unique<SdlOutput>();
    const Result result = sdl->open(mixRate, blockFrames, &State::DeviceCallback, this);
    if (result != OK)
        return result;
    device.open(std::move(sdl));
    return OK;
}

void Core::State::useServerStream()
{
    const std::size_t history = FramesOf(historySeconds, mixRate);
    const std::size_t ahead = FramesOf(aheadSeconds, mixRate);
    mixer.enableStepBack(history);
    voices.setRingFrames(history + ahead + VoicePool::passWorkFrames, ahead);
    // Set before the streaming thread starts: the mixer reads it without a lock.
    mixer.setRefillBelow(ahead / 2);
}

Result Core::systemGetMasterChannelGroup(ChannelGroup* group)
{
    std::lock_guard lock(state_->mutex);
    if (!group)
        return ERR_INVALID_PARAM;
    if (!state_->initialised)
        return ERR_UNINITIALIZED;
    *group = ChannelGroup(weak_from_this(), 0, state_->handles.groupGeneration(0));
    return OK;
}

Result Core::systemCreateChannelGroup(const char*, ChannelGroup* group)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (!group)
        return ERR_INVALID_PARAM;
    if (!s.initialised)
        return ERR_UNINITIALIZED;
    std::uint32_t generation = 0;
    const int slot = s.handles.addGroup(Mixer::maxGroups, &generation);
    if (slot < 0)
        return ERR_MEMORY;
    s.groups[slot].volume.store(1.0f, std::memory_order_relaxed);
    s.groups[slot].parent.store(0, std::memory_order_relaxed);
    s.mixer.groupCount.store(s.handles.groupSlots(), std::memory_order_release);
    *group = ChannelGroup(weak_from_this(), static_cast<std::uint32_t>(slot), generation);
    return OK;
}

Result Core::systemCreateStream(const char* name, Mode mode, const CreateSoundExInfo* exinfo, Sound* sound)
{
    SetLastErrorDetail({});
    if (!sound)
        return ERR_INVALID_PARAM;
    int mixRate = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->initialised)
            return ERR_UNINITIALIZED;
        mixRate = state_->mixRate;
    }
    // The file work happens outside the control mutex: it touches nothing shared.
    auto object = std::make_shared<SoundObject>();
    object->mode = mode;
    Result result = OK;
    if (mode & OPENUSER) {
        result = MakeParent(*object, exinfo);
    } else {
        if (!name || !*name || (exinfo && exinfo->cbsize != static_cast<int>(sizeof(CreateSoundExInfo))))
            return ERR_INVALID_PARAM;
        object->path = name;
        // A deferred stream is not looked at now, so not as a playlist either.
        const PlaylistFormat playlistFormat =
            (mode & DEFER_OPEN) ? PlaylistFormat::None : PlaylistFormatOf(object->path);
        bool listed = false;
        if (playlistFormat != PlaylistFormat::None)
            result = ReadPlaylist(*object, playlistFormat, &listed);
        if (result == OK && !listed)
            result = OpenFileStream(*object, mixRate);
    }
    if (result != OK)
        return result;
    return registerSound(std::move(object), sound);
}

Result Core::registerSound(std::shared_ptr<SoundObject> object, Sound* sound)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    // The system may have been closed while the file was being read.
    if (!s.initialised)
        return ERR_UNINITIALIZED;
    std::uint32_t generation = 0;
    const std::uint32_t slot = s.handles.addSound(std::move(object), &generation);
    *sound = Sound(weak_from_this(), slot, generation);
    return OK;
}

Result Core::systemPlaySound(int channelIndex, const Sound& sound, bool paused, Channel* channel)
{
    // Declared before the lock: a feeder that cannot be started or placed closes the
    // file it took over once the mutex is released.
    std::unique_ptr<Feeder> feeder;
    std::unique_lock lock(state_->mutex);
    State& s = *state_;
    if (!channel)
        return ERR_INVALID_PARAM;
    if (!s.initialised)
        return ERR_UNINITIALIZED;
    if (!sound || !Owns(sound))
        return ERR_INVALID_HANDLE;
    const std::shared_ptr<SoundObject> object = s.handles.findSound(sound.slot_, sound.generation_);
    if (!object)
        return ERR_INVALID_HANDLE;
    if (object->kind == SoundObject::Kind::Playlist || object->kind == SoundObject::Kind::NotPlaylist)
        return ERR_UNSUPPORTED;
    if (object->parent)
        return ERR_SUBSOUNDS;
    if (channelIndex != CHANNEL_FREE && (channelIndex < 0 || channelIndex >= s.voices.size()))
        return ERR_INVALID_PARAM;

    s.voices.reclaimDone();
    // A stream has one read position: playing it again restarts it on the new channel.
    if (object->voice >= 0 && s.voices.active(object->voice))
        s.voices.stop(object->voice, s.device.mixerIdle());

    feeder = std::make_unique<Feeder>();
    const Result started = feeder->start(object, s.mixRate);
    if (started != OK)
        return started;

    const int index = s.voices.claim(channelIndex, s.device.mixerIdle());
    if (index < 0)
        return ERR_CHANNEL_ALLOC;
    const std::uint32_t generation = s.handles.nextGeneration();
    const Result result = s.voices.start(index, generation, object, std::move(feeder), paused);
    if (result != OK)
        return result;

    // The first block is decoded (and a playlist's first entry opened) without the
    // mutex, as the streaming thread does: other control calls need not wait for it.
    Feeder* primer = s.voices.control(index).feeder.get();
    ++s.priming;
    lock.unlock();
    const Feeder::Status primed =
        primer->fill(s.voices.voice(index).ring, VoicePool::primeFrames, VoicePool::primeFrames);
    lock.lock();
    if (--s.priming == 0)
        s.primed.notify_all();
    s.voices.activate(index, primed, s.device.mixerIdle());
    s.startDeviceIfAudible();
    s.changeHeard();
    *channel = Channel(weak_from_this(), static_cast<std::uint32_t>(index), generation);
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
    s.voices.reclaimDone();
    *channels = s.voices.countActive();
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
    stats->deviceReopens = s.device.reopens();
    stats->channelsEndedByError = s.voices.endedByError();
    stats->deviceFrames = s.device.isOpen() ? s.device.periodFrames() : 0;
    stats->deviceRate = s.device.isOpen() ? s.device.rate() : 0;
    stats->mixRate = s.mixRate;
    stats->latencyFrames = s.mixer.latencyFrames();
    stats->channelsPlaying = playing;
    stats->deviceRunning = s.device.running();
    stats->outputGone = s.outputGoneTold;
    return OK;
}

Result Core::systemGetOutput(OutputInfo* info)
{
    std::lock_guard lock(state_->mutex);
    if (!info)
        return ERR_INVALID_PARAM;
    if (!state_->initialised)
        return ERR_UNINITIALIZED;
    info->name = state_->device.description();
    info->gone = state_->outputGoneTold;
    return OK;
}

Result Core::systemSetMediaName(const char* name)
{
    std::lock_guard lock(state_->mutex);
    if (!name)
        return ERR_INVALID_PARAM;
    if (!state_->initialised)
        return ERR_UNINITIALIZED;
    state_->mediaName = name;
    state_->mediaNameChanged = true;
    state_->deviceCall.store(true, std::memory_order_relaxed);
    state_->wake.post();
    return OK;
}

Result Core::systemSetFailureNotice(std::function<void()> notice)
{
    std::lock_guard lock(state_->noticeMutex);
    state_->failureNotice = std::move(notice);
    return OK;
}

Result Core::systemGetPlaybackFailures(std::vector<PlaybackFailure>* failures)
{
    if (!failures)
        return ERR_INVALID_PARAM;
    std::vector<FailureRecord> records;  // may hold the last reference to a sound: goes after the lock
    std::lock_guard lock(state_->mutex);
    failures->clear();
    records = state_->voices.takeFailures();
    for (FailureRecord& record : records) {
        PlaybackFailure failure;
        failure.sound = Sound(weak_from_this(), record.sound->handleSlot, record.sound->handleGeneration);
        failure.ended = record.ended;
        failure.count = record.count;
        failure.files = std::move(record.files);
        failures->push_back(std::move(failure));
    }
    return OK;
}

Result Core::systemRenderOffline(float* out, unsigned frames)
{
    bool failed = false;
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        if (!s.initialised)
            return ERR_UNINITIALIZED;
        if (s.output != OutputType::NOSOUND)
            return ERR_UNSUPPORTED;
        if (!out && frames > 0)
            return ERR_INVALID_PARAM;
        s.voices.reclaimDone();
        unsigned done = 0;
        while (done < frames) {
            const unsigned block = std::min(s.blockFrames, frames - done);
            // Decode here, on the caller's thread, until every ring can cover the block:
            // offline output never drops data, whatever decoding costs.
            for (int i = 0; i < s.voices.size(); ++i) {
                if (!s.voices.active(i))
                    continue;
                // Short of the block, a voice is topped up to the fill level in one turn, as
                // the streaming thread does: long turns keep one decoder's tables in cache
                // instead of switching between all decoders every few thousand frames.
                while (s.voices.voice(i).ring.readable() < block &&
                       s.voices.feed(i, std::max<std::size_t>(block, s.voices.fillFrames()), s.voices.ringFrames())) {
                }
            }
            s.mixer.mix(out + 2 * static_cast<std::size_t>(done), block);
            done += block;
        }
        s.voices.reclaimDone();
        failed = s.voices.hasFailures();
    }
    // Told with no lock held, so the notice may call straight back into the system.
    if (failed)
        state_->notifyFailures();
    return OK;
}

Result Core::systemClose()
{
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (!s.initialised)
            return OK;
    }
    s.stopStreaming();
    std::vector<VoicePool::Retired> closing;  // declared before the lock: closed after it
    std::unique_lock lock(s.mutex);
    // A start priming its channel without the mutex finishes first.
    s.primed.wait(lock, [&s] { return s.priming == 0; });
    if (s.initialised)
        closing = s.teardown();
    return OK;
}

} // namespace hwsound::detail
