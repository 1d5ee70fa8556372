// The channel operations: pause, volume, group, 3D placement, stop.

#include "CoreState.h"

#include <algorithm>
#include <cmath>

namespace hwsound::detail {

// Clears or sets the pause flag twice: in the atomic the mixer reads and in the control-side copy.
// On resume, startsAtLevel has to be stored before the flag is cleared, since the release store
// publishes only what was written ahead of it. The device is not started here; the streaming
// thread is woken to do it.
Result Core::channelSetPaused(const Channel& channel, bool paused)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.voices.find(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    Voice& voice = s.voices.voice(index);
    if (!paused)
        voice.startsAtLevel.store(true, std::memory_order_relaxed);
    // Release: a mixer that sees it unpaused sees startsAtLevel too.
    voice.paused.store(paused, std::memory_order_release);
    s.voices.control(index).paused = paused;
    if (!paused)
        s.startDeviceIfAudible();
    s.changeHeard();
    return OK;
}

// Reads the channel's own flag, which channelGroupOverridePaused writes as well, so a channel
// paused through its group reports true here.
Result Core::channelGetPaused(const Channel& channel, bool* paused)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.voices.find(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    if (!paused)
        return ERR_INVALID_PARAM;
    *paused = s.voices.voice(index).paused.load(std::memory_order_relaxed);
    return OK;
}

Result Core::channelSetVolume(const Channel& channel, float volume)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.voices.find(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    // NaN has to be refused before the clamp: it compares false with both bounds, so std::clamp
    // would hand it through to the mixer.
    if (std::isnan(volume))
        return ERR_INVALID_PARAM;
    // Out-of-range levels are limited and still succeed: 1.7 is kept as 1.0 and -0.2 as 0.0.
    s.voices.control(index).volume = std::clamp(volume, 0.0f, 1.0f);
    s.voices.voice(index).volume.store(s.voices.control(index).volume, std::memory_order_relaxed);
    s.changeHeard();
    return OK;
}

// Returns the clamped level from the control-side copy, so setting 1.5 reads back as 1.0. The
// volumes of the groups above the channel are not multiplied in.
Result Core::channelGetVolume(const Channel& channel, float* volume)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.voices.find(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = s.voices.control(index).volume;
    return OK;
}

Result Core::channelSetChannelGroup(const Channel& channel, const ChannelGroup& group)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.voices.find(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    // An empty group handle is valid and means node 0, the root that channelGroupRelease refuses
    // to remove.
    int node = 0;
    if (group) {
        if (!Owns(group))
            return ERR_INVALID_HANDLE;
        node = s.handles.findGroup(group.slot_, group.generation_);
        if (node < 0)
            return ERR_INVALID_HANDLE;
    }
    // The voice keeps a bare node index without a generation, which is why channelGroupRelease has
    // to move its channels away before the node is given up.
    s.voices.voice(index).group.store(node, std::memory_order_relaxed);
    s.changeHeard();
    return OK;
}

Result Core::channelSet3DAttributes(const Channel& channel, const Vector* position, const Vector* velocity)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.voices.find(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    VoiceControl& control = s.voices.control(index);
    if (!control.is3D)
        return ERR_NEEDS3D;
    // A null vector counts as finite because it means "leave this one unchanged". Both vectors are
    // checked before either is stored, so a bad velocity cannot leave a new position behind.
    const auto finite = [](const Vector* v) {
        return !v || (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
    };
    if (!finite(position) || !finite(velocity))
        return ERR_INVALID_PARAM;
    if (position)
        control.position = *position;
    if (velocity)
        control.velocity = *velocity;
    s.voices.updatePan(index);
    s.changeHeard();
    return OK;
}

Result Core::channelSet3DSpread(const Channel& channel, float angle)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.voices.find(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    VoiceControl& control = s.voices.control(index);
    if (!control.is3D)
        return ERR_NEEDS3D;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too; 0
    // and 360 themselves are accepted.
    if (!(angle >= 0.0f && angle <= 360.0f))
        return ERR_INVALID_PARAM;
    control.spread = angle;
    s.voices.updatePan(index);
    s.changeHeard();
    return OK;
}

Result Core::channelStop(const Channel& channel)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int index = s.voices.find(channel.slot_, channel.generation_);
    if (index < 0)
        return ERR_INVALID_HANDLE;
    s.voices.stop(index, s.device.mixerIdle());
    s.changeHeard();
    return OK;
}

// Unlike the other channel calls, a handle that no longer matches a channel is a normal answer
// here: the result is OK with false.
Result Core::channelIsPlaying(const Channel& channel, bool* playing)
{
    std::lock_guard lock(state_->mutex);
    *playing = state_->voices.find(channel.slot_, channel.generation_) >= 0;
    return OK;
}

} // namespace hwsound::detail
