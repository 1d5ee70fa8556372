#pragma once
// A node of the mixing tree. The master group (System::getMasterChannelGroup) sits
// above everything; named groups hang below it or below each other (addGroup). A
// channel's gain is its own volume x its group's x every ancestor's, up to the master.
// Calls come from the control thread (see System.h); they never wait for the device.

#include "Handle.h"
#include "Result.h"

namespace hwsound {

class ChannelGroup : public HandleBase {
public:
    ChannelGroup() = default;

    // Mixes `child` through this group, detaching it from its former parent. Fails
    // with ERR_INVALID_PARAM for the master group, the group itself or an ancestor.
    Result addGroup(const ChannelGroup& child) const;

    // Linear gain, clamped to 0..1; NaN is ERR_INVALID_PARAM. The change is ramped
    // over a few milliseconds in the mixer, so it never clicks.
    Result setVolume(float volume) const;
    Result getVolume(float* volume) const;

    // Sets the pause state of every channel that plays below this group (in it or any
    // descendant) at the moment of the call, overriding each channel's own state.
    // Channels started afterwards are not affected: one started paused stays paused
    // until the next overridePaused(false) or its own setPaused(false).
    Result overridePaused(bool paused) const;

    // Frees the group. Its channels move to the master group, its child groups become
    // children of the master. The master group cannot be released (ERR_INVALID_PARAM).
    Result release() const;

private:
    using HandleBase::HandleBase;
    friend class detail::Core;
};

} // namespace hwsound
