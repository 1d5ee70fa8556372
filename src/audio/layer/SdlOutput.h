#pragma once
// The default SDL2 audio device, float stereo at the mix rate (SDL converts if the
// hardware wants something else). Opened at init, then paused, resumed and closed
// only by the streaming thread (see DevicePolicy); the callback runs on SDL's audio
// thread.

#include "Result.h"

#include <cstdint>

namespace hwsound::detail {

class SdlOutput {
public:
    using Render = void (*)(void* user, float* out, unsigned frames);

    SdlOutput() = default;
    ~SdlOutput() { close(); }
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    // Opens the default device, paused. ERR_OUTPUT_INIT when SDL cannot, with SDL's
    // reason as the calling thread's LastErrorDetail.
    Result open(int rate, unsigned periodFrames, Render render, void* user);
    void close();
    // True from open to close, also while parked.
    bool isOpen() const { return device_ != 0 || parked_; }

    // Running a parked device opens it again first.
    void setRunning(bool running);
    // Closes a paused device until it is next set running. SDL keeps a paused
    // device's thread waking every period to play silence; a closed one costs nothing.
    void park();
    bool parked() const { return parked_; }
    // True when the device has stopped on its own (unplugged, server gone).
    bool lost() const;
    // Closes and opens the default device again with the same settings; keeps the
    // running state. ERR_OUTPUT_INIT when no device can be had now.
    Result reopen();

    unsigned periodFrames() const { return obtainedFrames_; }
    int rate() const { return obtainedRate_; }

private:
    static void Callback(void* self, std::uint8_t* stream, int length);

    std::uint32_t device_ = 0;
    bool subsystem_ = false;
    bool running_ = false;
    bool parked_ = false;
    int rate_ = 0;
    unsigned frames_ = 0;
    Render render_ = nullptr;
    void* user_ = nullptr;
    unsigned obtainedFrames_ = 0;
    int obtainedRate_ = 0;
};

} // namespace hwsound::detail
