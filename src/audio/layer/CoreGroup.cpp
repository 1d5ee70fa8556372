// The channel-group operations: the mixing tree, group volume and group pause.

#include "CoreState.h"

#include <algorithm>
#include <cmath>

namespace hwsound::detail {

// Moves the child under the group by rewriting its single parent link, so any earlier parent is
// replaced. The root can't be moved, and a group can't be put under itself or under one of its own
// descendants.
Result Core::channelGroupAddGroup(const ChannelGroup& group, const ChannelGroup& child)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int parent = s.handles.findGroup(group.slot_, group.generation_);
    if (parent < 0)
        return ERR_INVALID_HANDLE;
    // Slot numbers mean something only within one system, so a child made by another is turned
    // away before its slot is looked up here.
    if (!child || !Owns(child))
        return ERR_INVALID_HANDLE;
    const int node = s.handles.findGroup(child.slot_, child.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    if (node == 0 || node == parent)
        return ERR_INVALID_PARAM;
    // Climbs from the new parent until a negative index. With group 2 under group 1, adding 1 to 2
    // visits 2, then 1, which is the child itself, and is refused.
    for (int up = parent; up >= 0; up = s.groups[up].parent.load(std::memory_order_relaxed)) {
        if (up == node)
            return ERR_INVALID_PARAM;  // would make a cycle
    }
    s.groups[node].parent.store(parent, std::memory_order_relaxed);
    s.changeHeard();
    return OK;
}

Result Core::channelGroupSetVolume(const ChannelGroup& group, float volume)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int node = s.handles.findGroup(group.slot_, group.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    if (std::isnan(volume))
        return ERR_INVALID_PARAM;
    s.groups[node].volume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
    s.changeHeard();
    return OK;
}

Result Core::channelGroupGetVolume(const ChannelGroup& group, float* volume)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int node = s.handles.findGroup(group.slot_, group.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = s.groups[node].volume.load(std::memory_order_relaxed);
    return OK;
}

// Writes the flag into each active channel at or below the group and stores nothing on the group.
// A channel that joins later is therefore unaffected, and resuming the group also resumes channels
// that were paused one by one.
Result Core::channelGroupOverridePaused(const ChannelGroup& group, bool paused)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int node = s.handles.findGroup(group.slot_, group.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    s.voices.reclaimDone();
    for (int i = 0; i < s.voices.size(); ++i) {
        if (!s.voices.active(i))
            continue;
        bool below = false;
        int up = s.voices.voice(i).group.load(std::memory_order_relaxed);
        // For a channel in group 3 under group 2, an override on 2 looks at 3, then 2, and stops
        // there. The depth limit bounds the climb by the largest number of groups.
        for (int depth = 0; up >= 0 && depth < Mixer::maxGroups && !below; ++depth) {
            below = up == node;
            up = s.groups[up].parent.load(std::memory_order_relaxed);
        }
        if (below) {
            s.voices.voice(i).paused.store(paused, std::memory_order_relaxed);
            s.voices.control(i).paused = paused;
        }
    }
    if (!paused)
        s.startDeviceIfAudible();
    s.changeHeard();
    return OK;
}

// Channels and child groups of the released group go straight to the root, not to its former
// parent: releasing 3, which sits under 2, leaves its children under 0.
Result Core::channelGroupRelease(const ChannelGroup& group)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    const int node = s.handles.findGroup(group.slot_, group.generation_);
    if (node < 0)
        return ERR_INVALID_HANDLE;
    if (node == 0)
        return ERR_INVALID_PARAM;
    // Inactive slots are moved too, so no voice is left holding the index of a removed node.
    for (int i = 0; i < s.voices.size(); ++i) {
        if (s.voices.voice(i).group.load(std::memory_order_relaxed) == node)
            s.voices.voice(i).group.store(0, std::memory_order_relaxed);
    }
    for (int g = 1; g < s.handles.groupSlots(); ++g) {
        if (s.groups[g].parent.load(std::memory_order_relaxed) == node)
            s.groups[g].parent.store(0, std::memory_order_relaxed);
    }
    // Comes last, once no voice or group refers to the node any more.
    s.handles.removeGroup(node);
    return OK;
}

} // namespace hwsound::detail
