/*
 * Turns calls on a System handle into calls on the core behind it. A handle holds only a weak
 * reference; the owning references sit in a process-wide registry that System_Create fills and
 * release empties, so dropping every handle does not end a system. Most methods lock the weak
 * reference, pass their arguments on unchecked and hand back the core's result, or
 * ERR_INVALID_HANDLE once the core is gone.
 */
#include "System.h"
#include "Core.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace hwsound {

namespace {

std::atomic<unsigned> reportedVersion{0};

// The systems alive in this process own their cores; handles only watch them.
std::mutex registryMutex;
// The reference returned is unguarded, so a caller holds registryMutex for as long as it uses the
// vector.
std::vector<std::shared_ptr<detail::Core>>& Registry()
{
    static std::vector<std::shared_ptr<detail::Core>> systems;
    return systems;
}

} // namespace

void SetReportedVersionForTesting(unsigned version)
{
    // Relaxed order is enough because the number stands alone: no other data is published through
    // it.
    reportedVersion.store(version, std::memory_order_relaxed);
}

Result System_Create(System* system)
{
    if (!system)
        return ERR_INVALID_PARAM;
    std::shared_ptr<detail::Core> core;
    // Both the allocation and the registry's growth can throw. If push_back does, the local
    // pointer frees the new core and *system stays untouched.
    try {
        core = std::make_shared<detail::Core>();
        std::lock_guard lock(registryMutex);
        Registry().push_back(core);
    } catch (const std::bad_alloc&) {
        return ERR_MEMORY;
    }
    *system = System(core, 0, 1);
    return OK;
}

Result System::getVersion(unsigned* version) const
{
    // A stale handle is reported before a null pointer. Nothing is read from the core, so the lock
    // is dropped at once.
    if (!core_.lock())
        return ERR_INVALID_HANDLE;
    if (!version)
        return ERR_INVALID_PARAM;
    // Loaded once, so the test and the value used agree even if another thread changes it in
    // between. With 0x00020000 stored that is reported; with 0, VERSION (0x00010000) is.
    const unsigned forced = reportedVersion.load(std::memory_order_relaxed);
    *version = forced ? forced : VERSION;
    return OK;
}

Result System::setOutput(OutputType output) const
{
    // The local owner keeps the core alive until this call returns, even if another thread
    // releases the system meanwhile.
    const auto core = core_.lock();
    return core ? core->systemSetOutput(output) : ERR_INVALID_HANDLE;
}

Result System::setSoftwareFormat(int sampleRate) const
{
    const auto core = core_.lock();
    return core ? core->systemSetSoftwareFormat(sampleRate) : ERR_INVALID_HANDLE;
}

Result System::setDSPBufferSize(unsigned frames) const
{
    const auto core = core_.lock();
    return core ? core->systemSetDSPBufferSize(frames) : ERR_INVALID_HANDLE;
}

Result System::init(int maxChannels, InitFlags flags, void* extraDriverData) const
{
    const auto core = core_.lock();
    return core ? core->systemInit(maxChannels, flags, extraDriverData) : ERR_INVALID_HANDLE;
}

Result System::getMasterChannelGroup(ChannelGroup* group) const
{
    const auto core = core_.lock();
    return core ? core->systemGetMasterChannelGroup(group) : ERR_INVALID_HANDLE;
}

Result System::createChannelGroup(const char* name, ChannelGroup* group) const
{
    const auto core = core_.lock();
    return core ? core->systemCreateChannelGroup(name, group) : ERR_INVALID_HANDLE;
}

Result System::createStream(const char* name, Mode mode, const CreateSoundExInfo* exinfo,
                            Sound* sound) const
{
    const auto core = core_.lock();
    return core ? core->systemCreateStream(name, mode, exinfo, sound) : ERR_INVALID_HANDLE;
}

Result System::playSound(int channelIndex, const Sound& sound, bool paused, Channel* channel) const
{
    const auto core = core_.lock();
    return core ? core->systemPlaySound(channelIndex, sound, paused, channel) : ERR_INVALID_HANDLE;
}

Result System::getChannelsPlaying(int* channels) const
{
    const auto core = core_.lock();
    return core ? core->systemGetChannelsPlaying(channels) : ERR_INVALID_HANDLE;
}

Result System::getStats(Stats* stats) const
{
    const auto core = core_.lock();
    return core ? core->systemGetStats(stats) : ERR_INVALID_HANDLE;
}

Result System::getOutput(OutputInfo* info) const
{
    const auto core = core_.lock();
    return core ? core->systemGetOutput(info) : ERR_INVALID_HANDLE;
}

Result System::setMediaName(const char* name) const
{
    const auto core = core_.lock();
    return core ? core->systemSetMediaName(name) : ERR_INVALID_HANDLE;
}

Result System::setFailureNotice(std::function<void()> notice) const
{
    const auto core = core_.lock();
    return core ? core->systemSetFailureNotice(std::move(notice)) : ERR_INVALID_HANDLE;
}

Result System::getPlaybackFailures(std::vector<PlaybackFailure>* failures) const
{
    const auto core = core_.lock();
    return core ? core->systemGetPlaybackFailures(failures) : ERR_INVALID_HANDLE;
}

Result System::renderOffline(float* out, unsigned frames) const
{
    const auto core = core_.lock();
    return core ? core->systemRenderOffline(out, frames) : ERR_INVALID_HANDLE;
}

// The registry entry stays, so the handle remains valid and init can follow.
Result System::close() const
{
    const auto core = core_.lock();
    return core ? core->systemClose() : ERR_INVALID_HANDLE;
}

Result System::release() const
{
    std::shared_ptr<detail::Core> core = core_.lock();
    if (!core)
        return ERR_INVALID_HANDLE;
    // Runs before registryMutex is taken, so a slow close does not hold up creating or releasing
    // other systems. Its result is dropped: the core leaves the registry either way.
    core->systemClose();
    // Declared after `core`, so it is unlocked first and the core's destructor runs without the
    // registry mutex.
    std::lock_guard lock(registryMutex);
    auto& systems = Registry();
    // Pointers compare by address: removing B from {A, B, C} moves C forward and trims the tail,
    // leaving {A, C}. If two threads release at once, the later one finds no match and erases an
    // empty range.
    systems.erase(std::remove(systems.begin(), systems.end(), core), systems.end());
    // `core` is the last owner now (unless another thread is inside a call); the
    // core is destroyed when it goes out of scope here.
    return OK;
}

} // namespace hwsound
