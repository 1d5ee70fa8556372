#include "ChannelGroup.h"
#include "Core.h"

// Each call finds the system; a null handle or a released system is answered here,
// a stale slot inside Core.

namespace hwsound {

Result ChannelGroup::addGroup(const ChannelGroup& child) const
{
    const auto core = core_.lock();
    return core ? core->channelGroupAddGroup(*this, child) : ERR_INVALID_HANDLE;
}

Result ChannelGroup::setVolume(float volume) const
{
    const auto core = core_.lock();
    return core ? core->channelGroupSetVolume(*this, volume) : ERR_INVALID_HANDLE;
}

Result ChannelGroup::getVolume(float* volume) const
{
    const auto core = core_.lock();
    return core ? core->channelGroupGetVolume(*this, volume) : ERR_INVALID_HANDLE;
}

Result ChannelGroup::overridePaused(bool paused) const
{
    const auto core = core_.lock();
    return core ? core->channelGroupOverridePaused(*this, paused) : ERR_INVALID_HANDLE;
}

Result ChannelGroup::release() const
{
    const auto core = core_.lock();
    return core ? core->channelGroupRelease(*this) : ERR_INVALID_HANDLE;
}

} // namespace hwsound
