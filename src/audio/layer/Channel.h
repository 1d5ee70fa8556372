#pragma once
// One playing instance of a sound (System::playSound). A channel lives until stop(),
// until its sound ends (a non-looping sound, or a file that fails while it plays), or
// until its sound is released; afterwards its handle is stale (ERR_INVALID_HANDLE).
// Calls come from the control thread; they post to the mixer without waiting for it.

#include "Handle.h"
#include "Result.h"
#include "Types.h"

namespace hwsound {

class ChannelGroup;

class Channel : public HandleBase {
public:
    Channel() = default;

    // Pause or resume this channel. Resuming reaches the output within one device
    // period (the channel's buffer was filled when it was started). Pause and resume
    // fade over a few milliseconds.
    Result setPaused(bool paused) const;
    Result getPaused(bool* paused) const;

    // The channel's own linear gain (default 1), clamped to 0..1; ramped in the mixer.
    Result setVolume(float volume) const;
    Result getVolume(float* volume) const;

    // Mixes the channel through `group`; a null group means the master group.
    Result setChannelGroup(const ChannelGroup& group) const;

    // 3D placement for sounds created with MODE_3D (else ERR_NEEDS3D). The listener
    // sits at the origin facing +z with +x to its right. A null pointer leaves that
    // vector as it is. Velocity is stored; no Doppler shift is applied. Distance
    // attenuation: gain 1 up to distance 1, then 1/distance.
    Result set3DAttributes(const Vector* position, const Vector* velocity) const;

    // Spread of a multi-channel source in degrees, 0..360 (else ERR_INVALID_PARAM).
    // A stereo source's left and right are placed spread/2 to each side of its
    // direction and panned by equal power: at the origin with spread 180, left stays
    // fully left and right fully right. A mono source is panned to its direction
    // (centred at the origin, each side at 1/sqrt(2)).
    Result set3DSpread(float angle) const;

    // Ends playback with a short fade; the handle is stale afterwards.
    Result stop() const;

    // True while the channel exists (playing or paused). A stale handle is not an
    // error here: it answers OK with false, as a finished channel does.
    Result isPlaying(bool* playing) const;

private:
    using HandleBase::HandleBase;
    friend class detail::Core;
};

} // namespace hwsound
