// The streaming thread: decodes ahead into every playing channel's ring, keeps the
// device policy, and sleeps on the wake signal (posted by the device callback when a
// ring runs low or a voice ends, and by control calls) while there is nothing to do.

#include "CoreState.h"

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
    streamer = std::thread([this] { streamLoop(); });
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
    while (!quit) {
        voices.reclaimDone();
        bool more = false;
        for (int i = 0; i < voices.size() && !quit; ++i) {
            if (!voices.active(i))
                continue;
            more = voices.feed(i, VoicePool::fillFrames, VoicePool::passWorkFrames) || more;
            // Let a waiting control call in between two voices' decoding.
            lock.unlock();
            lock.lock();
        }
        const int sleepMilliseconds = device.tend(voices.anythingAudible());
        lock.unlock();
        if (!more) {
            if (sleepMilliseconds >= 0)
                wake.waitFor(sleepMilliseconds);
            else
                wake.wait();
        }
        lock.lock();
    }
}

} // namespace hwsound::detail
