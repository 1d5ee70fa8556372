#pragma once
// When the output runs. It runs while something is audible and is stopped once all is
// silent; an output stopped for a while is closed (parked) so that it stops waking,
// and opened again when something becomes audible. An output lost (unplugged, sound
// server gone or restarted) is opened again: at once when something is to be heard,
// then every half second until it answers.
//
// While the streaming thread runs, only that thread touches the output, and never
// with the control mutex held: stopping, opening and closing wait for the output's own
// thread (and opening and closing for the sound server), which must not hold up a
// control call. Each step is planned with the mutex held (plan), carried out without
// it (carryOut) and taken in with it held again (settle).

#include "Output.h"
#include "Result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace hwsound::detail {

class DevicePolicy {
public:
    enum class Step { None, Start, Stop, Check, Park };

    // Before the streaming thread starts: takes over the output, stopped, whether or
    // not it could be opened yet. Without an output (an offline system) the policy does
    // nothing.
    void open(std::unique_ptr<Output> output);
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
    // Streaming thread, mutex NOT held: something audible changed.
    void changed();
    // Streaming thread, mutex NOT held: what plays, for the desktop's sound settings.
    void setMediaName(const std::string& name);
    // Streaming thread, mutex held: takes the last step's outcome in. Returns how long
    // the thread may sleep when it has no decoding left: milliseconds, or -1 for
    // "until woken".
    int settle();

    // Mutex held.
    std::uint64_t reopens() const { return reopens_; }
    bool isOpen() const { return open_; }
    // Mutex held: enabled, but no output answers now.
    bool gone() const { return enabled_ && gone_; }
    // Mutex held: the output's name as the user is told it; empty without one.
    const std::string& description() const { return description_; }
    unsigned periodFrames() const { return periodFrames_; }
    int rate() const { return rate_; }

private:
    void takeInOutput();

    std::unique_ptr<Output> output_;  // see the class comment for who may touch it
    std::uint64_t outputReopens_ = 0;  // counted by carryOut, taken in by settle

    // Guarded by the control mutex.
    bool enabled_ = false;
    bool mayMix_ = false;
    bool stopAsked_ = false;  // a stop was carried out and the output has not stopped yet
    bool gone_ = false;  // lost, and not opened again by the last step
    bool open_ = false;
    unsigned periodFrames_ = 0;
    int rate_ = 0;
    std::string description_;
    std::chrono::steady_clock::time_point silentSince_;  // when the device last stopped
    std::uint64_t reopens_ = 0;
};

} // namespace hwsound::detail
