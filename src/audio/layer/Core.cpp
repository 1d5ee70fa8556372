#include "Core.h"

namespace hwsound::detail {

struct Core::State {};

Core::Core() : state_(std::make_unique<State>()) {}
Core::~Core() = default;

Result Core::systemSetOutput(OutputType)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemSetSoftwareFormat(int)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemSetDSPBufferSize(unsigned)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemInit(int, InitFlags, void*)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemGetMasterChannelGroup(ChannelGroup*)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemCreateChannelGroup(const char*, ChannelGroup*)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemCreateStream(const char*, Mode, const CreateSoundExInfo*, Sound*)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemPlaySound(int, const Sound&, bool, Channel*)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemGetChannelsPlaying(int*)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemGetStats(Stats*)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemRenderOffline(float*, unsigned)
{
    return ERR_UNINITIALIZED;
}

Result Core::systemClose()
{
    return ERR_UNINITIALIZED;
}

Result Core::channelGroupAddGroup(const ChannelGroup&, const ChannelGroup&)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelGroupSetVolume(const ChannelGroup&, float)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelGroupGetVolume(const ChannelGroup&, float*)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelGroupOverridePaused(const ChannelGroup&, bool)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelGroupRelease(const ChannelGroup&)
{
    return ERR_UNINITIALIZED;
}

Result Core::soundGetFormat(const Sound&, SoundType*, SoundFormat*, int*, int*)
{
    return ERR_UNINITIALIZED;
}

Result Core::soundGetTag(const Sound&, const char*, int, Tag*)
{
    return ERR_UNINITIALIZED;
}

Result Core::soundSetSubSound(const Sound&, int, const Sound&)
{
    return ERR_UNINITIALIZED;
}

Result Core::soundSetSubSoundSentence(const Sound&, const int*, int)
{
    return ERR_UNINITIALIZED;
}

Result Core::soundGetNumSubSounds(const Sound&, int*)
{
    return ERR_UNINITIALIZED;
}

Result Core::soundRelease(const Sound&)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelSetPaused(const Channel&, bool)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelGetPaused(const Channel&, bool*)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelSetVolume(const Channel&, float)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelGetVolume(const Channel&, float*)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelSetChannelGroup(const Channel&, const ChannelGroup&)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelSet3DAttributes(const Channel&, const Vector*, const Vector*)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelSet3DSpread(const Channel&, float)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelStop(const Channel&)
{
    return ERR_UNINITIALIZED;
}

Result Core::channelIsPlaying(const Channel&, bool*)
{
    return ERR_UNINITIALIZED;
}

} // namespace hwsound::detail
