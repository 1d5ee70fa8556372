// The streaming thread: decodes ahead into every playing channel's ring (without the
// control mutex; see VoicePool::beginFeed), keeps the device policy, tells the owner
// when a file failed while playing, and sleeps on the wake signal (posted by the
// device callback when a ring runs low or a voice ends, and by control calls) while
// there is nothing to do.

#include "CoreState.h"

#include <pthread.h>

namespace hwsound::detail {

void Core::State::DeviceCallback(void* user, float* out, unsigned frames)
{
    auto* state = static_cast<State*>(user);
    if (state->mixer.mix(out, frames))
        state->wake.post();
}

void Core::State::startStreaming()
{
    quit = false;
    voices.setDeferRelease(true);
    streamer = std::thread([this] { streamLoop(); });
    // Named, so that tools that list threads (top -H, /proc) tell it apart.
    pthread_setname_np(streamer.native_handle(), "hushwell-stream");
}

void Core::State::stopStreaming()
{
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    wake.post();
    if (streamer.joinable())
        streamer.join();
}

void Core::State::streamLoop()
{
    std::unique_lock lock(mutex);
    int sleepMilliseconds = -1;
    while (!quit) {
        voices.reclaimDone();
        if (std::vector<VoicePool::Retired> retired = voices.takeRetired(); !retired.empty()) {
            // Their files are closed here, with no control call waiting.
            lock.unlock();
            retired.clear();
            lock.lock();
        }
        // The device first: a resume waits for no decoding.
        deviceCall.store(false, std::memory_order_relaxed);
        const DevicePolicy::Step step = device.plan(voices.anythingAudible());
        if (step != DevicePolicy::Step::None) {
            lock.unlock();
            device.carryOut(step);
            lock.lock();
        }
        const bool wasRunning = device.running();
        sleepMilliseconds = device.settle();
        tellOutputState();
        // A change is made heard at once: the output mixes its buffer again.
        if (outputChange.exchange(false, std::memory_order_relaxed) || mediaNameChanged) {
            std::string name;
            const bool rename = mediaNameChanged;
            if (rename) {
                name = mediaName;
                mediaNameChanged = false;
            }
            lock.unlock();
            if (rename)
                device.setMediaName(name);
            device.changed();
            lock.lock();
        }
        // Paused, no callback can finish a fade: voices stopped meanwhile are done.
        if (wasRunning && !device.running())
            voices.finishStopping();
        // A start or stop may have raced a control call: look again before sleeping.
        bool more = step == DevicePolicy::Step::Start || step == DevicePolicy::Step::Stop;

        for (int i = 0; i < voices.size() && !quit; ++i) {
            if (deviceCall.load(std::memory_order_relaxed)) {
                more = true;
                break;
            }
            Feeder* feeder = voices.beginFeed(i);
            if (!feeder)
                continue;
            // Opening and decoding happen without the control mutex: a slow disk, a
            // long playlist or a file that fails never holds up a control call.
            lock.unlock();
            const Feeder::Status status =
                feeder->fill(voices.voice(i).ring, voices.fillFrames(), VoicePool::passWorkFrames);
            lock.lock();
            more = voices.finishFeed(i, status) || more;
        }
        const bool failed = voices.hasFailures() || outputStateChanged;
        outputStateChanged = false;
        lock.unlock();
        if (failed)
            notifyFailures();
        if (!more) {
            if (sleepMilliseconds >= 0)
                wake.waitFor(sleepMilliseconds);
            else
                wake.wait();
        }
        lock.lock();
    }
}

void Core::State::tellOutputState()
{
    // The owner hears once that the output went away, and once that it is back.
    if (device.gone() != outputGoneTold) {
        outputGoneTold = device.gone();
        outputStateChanged = true;
    }
}

void Core::State::notifyFailures()
{
    std::function<void()> notice;
    {
        std::lock_guard lock(noticeMutex);
        notice = failureNotice;
    }
    if (notice)
        notice();
}

} // namespace hwsound::detail
