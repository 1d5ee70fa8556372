#include "DevicePolicy.h"

namespace hwsound::detail {

namespace {

// How often a running device is checked for loss when no callback wakes the thread.
constexpr int deviceCheckMilliseconds = 250;
// A device silent this long is closed until something is audible again: SDL wakes a
// paused device every period. Long enough that pause and resume in quick succession
// keep the device open.
constexpr int parkAfterMilliseconds = 5000;

} // namespace

Result DevicePolicy::open(int rate, unsigned periodFrames, SdlOutput::Render render, void* user)
{
    const Result result = output_.open(rate, periodFrames, render, user);
    if (result != OK)
        return result;
    enabled_ = true;
    running_ = false;
    silentSince_ = std::chrono::steady_clock::now();
    return OK;
}

void DevicePolicy::close()
{
    output_.close();
    enabled_ = false;
    running_ = false;
}

void DevicePolicy::update(bool audible, bool allowStop)
{
    if (!enabled_)
        return;
    if (audible && !running_) {
        if (output_.lost() && output_.reopen() == OK)
            ++reopens_;
        // Without a device now, the streaming thread keeps trying to get one back.
        output_.setRunning(true);
        running_ = true;
    } else if (!audible && running_ && allowStop) {
        output_.setRunning(false);  // returns once the callback is not running
        running_ = false;
        silentSince_ = std::chrono::steady_clock::now();
    }
}

int DevicePolicy::tend(bool audible)
{
    if (running_ && output_.lost()) {
        if (output_.reopen() == OK)
            ++reopens_;
    }
    update(audible, true);
    if (running_)
        return deviceCheckMilliseconds;
    const bool parkable = output_.isOpen() && !output_.parked();
    if (parkable && std::chrono::steady_clock::now() - silentSince_ >=
                        std::chrono::milliseconds(parkAfterMilliseconds))
        output_.park();
    return parkable && !output_.parked() ? parkAfterMilliseconds : -1;
}

} // namespace hwsound::detail
