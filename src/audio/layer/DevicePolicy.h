#pragma once
// When the device runs. It runs while something is audible and is paused once all is
// silent; a device paused for a while is closed (parked) so that SDL stops waking
// every period, and opened again when something becomes audible. A device lost while
// running (unplugged, server gone) is opened again. Control mutex held for every
// call; the device callback itself never comes here.

#include "Result.h"
#include "SdlOutput.h"

#include <chrono>
#include <cstdint>

namespace hwsound::detail {

class DevicePolicy {
public:
    // Opens the default device, paused. Without a successful open (an offline
    // system) the policy does nothing.
    Result open(int rate, unsigned periodFrames, SdlOutput::Render render, void* user);
    void close();

    bool running() const { return running_; }
    // True when no device callback can be mixing now, so a voice may be finished
    // without waiting for its fade.
    bool mixerIdle() const { return !running_ || !output_.isOpen(); }

    // Starts the device when `audible`; stops it when not, if `allowStop` (only the
    // streaming thread stops it: stopping waits for the callback to return).
    void update(bool audible, bool allowStop);

    // Streaming thread, once a pass: reopens a device lost while running, runs or
    // stops it, parks one that has been silent long enough. Returns how long the
    // thread may sleep when it has no decoding left: milliseconds, or -1 for "until
    // woken".
    int tend(bool audible);

    std::uint64_t reopens() const { return reopens_; }
    bool isOpen() const { return output_.isOpen(); }
    unsigned periodFrames() const { return output_.periodFrames(); }
    int rate() const { return output_.rate(); }

private:
    SdlOutput output_;
    bool enabled_ = false;
    bool running_ = false;
    std::chrono::steady_clock::time_point silentSince_;  // when the device last stopped
    std::uint64_t reopens_ = 0;
};

} // namespace hwsound::detail
