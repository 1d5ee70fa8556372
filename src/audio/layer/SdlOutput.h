#pragma once
// The default SDL2 audio device, float stereo at the mix rate (SDL converts if the
// hardware wants something else). Opened at init, then paused, resumed and closed
// only by the streaming thread (see DevicePolicy); the callback runs on SDL's audio
// thread.

#include "Output.h"
#include "Result.h"

#include <cstdint>

namespace hwsound::detail {

class SdlOutput final : public Output {
public:
    using Render = void (*)(void* user, float* out, unsigned frames);

    SdlOutput() = default;
    ~SdlOutput() override { close(); }
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    // Opens the default device, paused. ERR_OUTPUT_INIT when SDL cannot, with SDL's
    // reason as the calling thread's LastErrorDetail.
    Result open(int rate, unsigned periodFrames, Render render, void* user);
    void close() override;
    bool isOpen() const override { return device_ != 0 || parked_; }

    // Running a parked device opens it again first. Stopping returns once the
    // callback is not running.
    void setRunning(bool running) override;
    bool mayMix() const override { return running_; }
    // SDL keeps a paused device's thread waking every period to play silence; a
    // closed one costs nothing.
    void park() override;
    bool parked() const override { return parked_; }
    bool lost() const override;
    // Closes and opens the default device again.
    Result reopen() override;

    std::string describe() const override;
    unsigned periodFrames() const override { return obtainedFrames_; }
    int rate() const override { return obtainedRate_; }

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
