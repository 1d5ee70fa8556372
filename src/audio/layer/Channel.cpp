/*
 * Forwards each channel call to the Core behind the handle, passing the handle itself so that Core
 * can look up the slot. The handle refers to its Core weakly; lock() gives a shared pointer that
 * keeps the Core alive until the call returns. Only isPlaying treats a missing Core as an answer
 * rather than an error.
 */
#include "Channel.h"
#include "Core.h"

// Each call finds the system; a null handle or a released system is answered here,
// a stale slot inside Core.

namespace hwsound {

Result Channel::setPaused(bool paused) const
{
    const auto core = core_.lock();
    return core ? core->channelSetPaused(*this, paused) : ERR_INVALID_HANDLE;
}

Result Channel::getPaused(bool* paused) const
{
    const auto core = core_.lock();
    return core ? core->channelGetPaused(*this, paused) : ERR_INVALID_HANDLE;
}

Result Channel::setVolume(float volume) const
{
    const auto core = core_.lock();
    return core ? core->channelSetVolume(*this, volume) : ERR_INVALID_HANDLE;
}

Result Channel::getVolume(float* volume) const
{
    const auto core = core_.lock();
    return core ? core->channelGetVolume(*this, volume) : ERR_INVALID_HANDLE;
}

Result Channel::setChannelGroup(const ChannelGroup& group) const
{
    const auto core = core_.lock();
    return core ? core->channelSetChannelGroup(*this, group) : ERR_INVALID_HANDLE;
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity) const
{
    const auto core = core_.lock();
    return core ? core->channelSet3DAttributes(*this, position, velocity) : ERR_INVALID_HANDLE;
}

Result Channel::set3DSpread(float angle) const
{
    const auto core = core_.lock();
    return core ? core->channelSet3DSpread(*this, angle) : ERR_INVALID_HANDLE;
}

Result Channel::stop() const
{
    const auto core = core_.lock();
    return core ? core->channelStop(*this) : ERR_INVALID_HANDLE;
}

} // namespace hwsound

namespace hwsound {

Result Channel::isPlaying(bool* playing) const
{
    // Tested before the lookup, because the branch without a Core writes through the pointer as
    // well.
    if (!playing)
        return ERR_INVALID_PARAM;
    const auto core = core_.lock();
    // A default-made handle lands here too and reads as not playing, while the other calls return
    // ERR_INVALID_HANDLE for it.
    if (!core) {
        *playing = false;
        return OK;
    }
    return core->channelIsPlaying(*this, playing);
}

} // namespace hwsound
