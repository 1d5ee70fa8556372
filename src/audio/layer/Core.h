#pragma once
// The inside of one sound system: the control side of every public operation.
// Private to the layer. The operations live in Core.cpp (system), CoreGroup.cpp,
// CoreSound.cpp and CoreChannel.cpp; what they share is Core::State (CoreState.h):
// the handle table, the channel slots (Voices), the device policy and the streaming
// thread, each in its own file.

#include "Channel.h"
#include "ChannelGroup.h"
#include "Result.h"
#include "Sound.h"
#include "Types.h"

#include <functional>
#include <memory>
#include <vector>

namespace hwsound {
class System;
struct PlaybackFailure;
}

namespace hwsound::detail {

struct SoundObject;

class Core : public std::enable_shared_from_this<Core> {
public:
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Control thread (any thread; serialised on the control mutex).
    Result systemSetOutput(OutputType output);
    Result systemSetSoftwareFormat(int sampleRate);
    Result systemSetDSPBufferSize(unsigned frames);
    Result systemInit(int maxChannels, InitFlags flags, void* extraDriverData);
    Result systemGetMasterChannelGroup(ChannelGroup* group);
    Result systemCreateChannelGroup(const char* name, ChannelGroup* group);
    Result systemCreateStream(const char* name, Mode mode, const CreateSoundExInfo* exinfo, Sound* sound);
    Result systemPlaySound(int channelIndex, const Sound& sound, bool paused, Channel* channel);
    Result systemGetChannelsPlaying(int* channels);
    Result systemGetStats(Stats* stats);
    Result systemGetOutput(OutputInfo* info);
    Result systemSetMediaName(const char* name);
    Result systemSetFailureNotice(std::function<void()> notice);
    Result systemGetPlaybackFailures(std::vector<PlaybackFailure>* failures);
    Result systemRenderOffline(float* out, unsigned frames);
    Result systemClose();

    Result channelGroupAddGroup(const ChannelGroup& group, const ChannelGroup& child);
    Result channelGroupSetVolume(const ChannelGroup& group, float volume);
    Result channelGroupGetVolume(const ChannelGroup& group, float* volume);
    Result channelGroupOverridePaused(const ChannelGroup& group, bool paused);
    Result channelGroupRelease(const ChannelGroup& group);

    Result soundGetFormat(const Sound& sound, SoundType* type, SoundFormat* format, int* channels, int* bits);
    Result soundGetTag(const Sound& sound, const char* name, int index, Tag* tag);
    Result soundSetSubSound(const Sound& sound, int index, const Sound& subSound);
    Result soundSetSubSoundSentence(const Sound& sound, const int* list, int count);
    Result soundGetNumSubSounds(const Sound& sound, int* count);
    Result soundRelease(const Sound& sound);

    Result channelSetPaused(const Channel& channel, bool paused);
    Result channelGetPaused(const Channel& channel, bool* paused);
    Result channelSetVolume(const Channel& channel, float volume);
    Result channelGetVolume(const Channel& channel, float* volume);
    Result channelSetChannelGroup(const Channel& channel, const ChannelGroup& group);
    Result channelSet3DAttributes(const Channel& channel, const Vector* position, const Vector* velocity);
    Result channelSet3DSpread(const Channel& channel, float angle);
    Result channelStop(const Channel& channel);
    Result channelIsPlaying(const Channel& channel, bool* playing);

    struct State;

private:
    // The handle was made by this system (not by another one).
    bool Owns(const HandleBase& handle) const;
    // Puts a sound made by systemCreateStream into the handle table and hands out its handle.
    Result registerSound(std::shared_ptr<SoundObject> object, Sound* sound);

    std::unique_ptr<State> state_;
};

} // namespace hwsound::detail
