#pragma once
// When the device runs. It runs while something is audible and is paused once all is
// silent; a device paused for a while is closed (parked) so that SDL stops waking
// every period, and opened again when something becomes audible. A device lost while
// running (unplugged, server gone) is opened again.
//
// While the streaming thread runs, only that thread touches the SDL device, and never
// with the control mutex held: SDL's pause, open and close wait for a running device
// callback (and open and close for the sound server), which must not hold up a
// control call. Each step is planned with the mutex held (plan), carried out without
// it (carryOut) and taken in with it held again (settle).

#include "Result.h"
#include "SdlOutput.h"

#include <chrono>
#include <cstdint>

namespace hwsound::detail {

class DevicePolicy {
public:
    enum class Step { None, Start, Stop, Check, Park };

    // Before the streaming thread starts: opens the default device, paused. Without a
    // successful open (an offline system) the policy does nothing.
    Result open(int rate, unsigned periodFrames, SdlOutput::Render render, void* user);
    // After the streaming thread has ended.
    void close();

    // Mutex held. True while the device may be mixing: from before it is started
    // until after a stop has returned.
    bool running() const { return mayMix_; }
    // Mutex held. True when no device callback can be mixing now, so a voice may be
    // finished without waiting for its fade.
    bool mixerIdle() const { return !enabled_ || !mayMix_ || gone_; }

    // Streaming thread, mutex held: what the device needs now that `audible` says
    // whether anything would be heard.
    Step plan(bool audible);
    // Streaming thread, mutex NOT held: carries the step out on the device.
    void carryOut(Step step);
    // Streaming thread, mutex held: takes the step's outcome in. Returns how long the
    // thread may sleep when it has no decoding left: milliseconds, or -1 for "until
    // woken".
    int settle(Step step);

    // Mutex held.
    std::uint64_t reopens() const { return reopens_; }
    bool isOpen() const { return open_; }
    unsigned periodFrames() const { return periodFrames_; }
    int rate() const { return rate_; }

private:
    void takeInOutput();

    SdlOutput output_;  // see the class comment for who may touch it
    std::uint64_t outputReopens_ = 0;  // counted by carryOut, taken in by settle

    // Guarded by the control mutex.
    bool enabled_ = false;
    bool mayMix_ = false;
    bool gone_ = false;  // lost, and not opened again by the last step
    bool open_ = false;
    unsigned periodFrames_ = 0;
    int rate_ = 0;
    std::chrono::steady_clock::time_point silentSince_;  // when the device last stopped
    std::uint64_t reopens_ = 0;
};

} // namespace hwsound::detail
