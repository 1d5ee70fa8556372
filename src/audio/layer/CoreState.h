#pragma once
// What one sound system holds, shared by the files that make up Core: the handle
// table, the channel slots, the mixer, the device policy and the streaming thread.
// Everything here is guarded by `mutex` except what the mixer reads (atomics in
// MixGraph.h) and the wake signal.

#include "Core.h"
#include "DevicePolicy.h"
#include "HandleTable.h"
#include "Mixer.h"
#include "Voices.h"
#include "WakeSignal.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hwsound::detail {

struct Core::State {
    // The control mutex; never taken by the device callback. No file is closed with it
    // held (offline rendering aside, which decodes under it): closing a file on a
    // network or removable drive can take as long as reading from it, and every
    // control call, and the window thread making them, would wait meanwhile. What
    // holds a file (a Decoder, a Feeder, a SoundObject) is let go of after the lock:
    // moved into a local declared before the lock, or handed to the streaming thread
    // (VoicePool::takeRetired).
    std::mutex mutex;
    // Starts priming a channel without the mutex; close waits for them.
    int priming = 0;
    std::condition_variable primed;

    OutputType output = OutputType::AUTODETECT;
    int mixRate = 44100;
    unsigned blockFrames = 1024;
    bool initialised = false;

    HandleTable handles;
    VoicePool voices;
    std::unique_ptr<GroupNode[]> groups;
    Mixer mixer;
    DevicePolicy device;

    WakeSignal wake;
    // Set by control calls that may need the device started: the streaming thread
    // breaks off a long pass of fills to see to it first.
    std::atomic<bool> deviceCall{false};
    std::thread streamer;
    bool quit = false;

    // Called without the control mutex when files failed while playing; guarded by
    // its own mutex so that it can be set while the streaming thread runs.
    std::mutex noticeMutex;
    std::function<void()> failureNotice;
    void notifyFailures();

    // Mutex held, after something may have become audible: the streaming thread
    // starts the device (control calls never wait for SDL).
    void startDeviceIfAudible()
    {
        deviceCall.store(true, std::memory_order_relaxed);
        wake.post();
    }

    // Set by control calls after a change that must be heard at once: the streaming
    // thread tells the output.
    std::atomic<bool> outputChange{false};
    // What plays, for the desktop's sound settings; taken by the streaming thread.
    std::string mediaName;
    bool mediaNameChanged = false;
    // The output went away and has not come back; the owner has been told. Changes only
    // after a step has settled (the policy's own flag moves while it tries again).
    bool outputGoneTold = false;
    bool outputStateChanged = false;
    void tellOutputState();

    // Mutex held, after a change to what is heard (volume, pause, start, stop).
    void changeHeard()
    {
        outputChange.store(true, std::memory_order_relaxed);
        deviceCall.store(true, std::memory_order_relaxed);
        wake.post();
    }

    // systemInit: the server stream when a PulseAudio-protocol server answers (or none
    // does and SDL cannot play either), else SDL. Mutex held, no thread running.
    Result openOutput();
    // Throws std::bad_alloc.
    void useServerStream();

    // The streaming thread (StreamingThread.cpp) and the device callback, which
    // mixes and wakes that thread when there is work.
    static void DeviceCallback(void* user, float* out, unsigned frames);
    void startStreaming();
    void stopStreaming();  // mutex not held
    void streamLoop();

    // Frees everything made since init (mutex held, no thread running). What holds
    // files is handed back, to be let go of once the mutex is released.
    std::vector<VoicePool::Retired> teardown();
};

} // namespace hwsound::detail
