#include "DevicePolicy.h"

#include <algorithm>

namespace hwsound::detail {

namespace {

// How often a running device is checked for loss when no callback wakes the thread.
constexpr int deviceCheckMilliseconds = 500;
// How often an output that went away is looked for while nothing plays.
constexpr int goneCheckMilliseconds = 1000;
// A device silent this long is closed until something is audible again: SDL wakes a
// paused device every period. Long enough that pause and resume in quick succession
// keep the device open.
constexpr int parkAfterMilliseconds = 5000;

} // namespace

void DevicePolicy::open(std::unique_ptr<Output> output)
{
    output_ = std::move(output);
    enabled_ = output_ != nullptr;
    mayMix_ = false;
    stopAsked_ = false;
    silentSince_ = std::chrono::steady_clock::now();
    takeInOutput();
}

void DevicePolicy::close()
{
    if (output_)
        output_->close();
    output_.reset();
    enabled_ = false;
    mayMix_ = false;
    stopAsked_ = false;
    takeInOutput();
}

void DevicePolicy::changed()
{
    if (output_)
        output_->changed();
}

void DevicePolicy::setMediaName(const std::string& name)
{
    if (output_)
        output_->setMediaName(name);
}

DevicePolicy::Step DevicePolicy::plan(bool audible)
{
    if (!enabled_)
        return Step::None;
    if (audible && stopAsked_) {
        // Audible again before the output had stopped (a resume within the pause's
        // fade): it runs on instead of stopping once the fade is out.
        stopAsked_ = false;
        return Step::Start;
    }
    if (audible && !mayMix_) {
        // From now on a callback may mix: control calls let voices fade out.
        mayMix_ = true;
        gone_ = false;
        return Step::Start;
    }
    if (!audible && mayMix_) {
        // Asked once; mayMix_ stays until the output has stopped. A server stream stops
        // once its fade out has been heard and then wakes this thread.
        if (stopAsked_)
            return Step::None;
        stopAsked_ = true;
        return Step::Stop;
    }
    if (mayMix_) {
        gone_ = false;  // the check may open the device again
        return Step::Check;
    }
    // Gone while nothing plays: looked for now and then, so the user is told when it is
    // back and the next play starts at once.
    if (gone_)
        return Step::Check;
    if (open_ && !output_->parked() &&
        std::chrono::steady_clock::now() - silentSince_ >= std::chrono::milliseconds(parkAfterMilliseconds))
        return Step::Park;
    return Step::None;
}

void DevicePolicy::carryOut(Step step)
{
    if (!output_)
        return;
    switch (step) {
    case Step::Start:
        if (output_->lost() && output_->reopen() == OK)
            ++outputReopens_;
        // Without a device now, Check keeps trying to get one back.
        output_->setRunning(true);
        break;
    case Step::Stop:
        output_->setRunning(false);  // SDL: returns once the callback is not running
        break;
    case Step::Check:
        if (output_->lost() && output_->reopen() == OK)
            ++outputReopens_;
        break;
    case Step::Park:
        output_->park();
        break;
    case Step::None:
        break;
    }
}

int DevicePolicy::settle()
{
    // A server stream stops once its fade out has been heard: until then the mixer
    // still runs, and the output wakes this thread when it has stopped.
    if (stopAsked_ && !output_->mayMix()) {
        mayMix_ = false;
        stopAsked_ = false;
        silentSince_ = std::chrono::steady_clock::now();
    }
    takeInOutput();
    if (!enabled_)
        return -1;
    if (mayMix_)
        return deviceCheckMilliseconds;
    if (gone_)
        return goneCheckMilliseconds;
    if (!open_ || output_->parked())
        return -1;
    const auto left = std::chrono::milliseconds(parkAfterMilliseconds) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - silentSince_);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, left.count()));
}

void DevicePolicy::takeInOutput()
{
    open_ = output_ && output_->isOpen();
    gone_ = enabled_ && !open_;
    periodFrames_ = output_ ? output_->periodFrames() : 0;
    rate_ = output_ ? output_->rate() : 0;
    description_ = output_ ? output_->describe() : std::string();
    reopens_ = outputReopens_;
}

} // namespace hwsound::detail
