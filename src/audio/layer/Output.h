#pragma once
// What the device policy drives: one way to the speakers. SdlOutput (SDL2's callback:
// the test drivers, and systems without a PulseAudio-protocol server) and PulseOutput
// (a stream on a PulseAudio or PipeWire server with a long buffer, see PulseOutput.h).
// Every call comes from the streaming thread without the control mutex (or from the
// control thread before that thread starts and after it ends); a call may wait for the
// output's own thread or the sound server.

#include "Result.h"

#include <string>

namespace hwsound::detail {

class Output {
public:
    virtual ~Output() = default;

    virtual void close() = 0;
    // True from open to close, also while parked.
    virtual bool isOpen() const = 0;

    // Starts or stops mixing. Stopping may finish later (a server stream first lets
    // the fade out be heard): mayMix() says when it has.
    virtual void setRunning(bool running) = 0;
    // False once no mixing can happen until the next setRunning(true).
    virtual bool mayMix() const = 0;
    // Closes a stopped output until it is next set running, so it costs nothing.
    virtual void park() = 0;
    virtual bool parked() const = 0;
    // True when the output has stopped on its own (unplugged, server gone).
    virtual bool lost() const = 0;
    // Opens again with the same settings, keeping the running state. ERR_OUTPUT_INIT
    // when it cannot now (the reason in the layer's last error detail).
    virtual Result reopen() = 0;

    // Something audible changed (volume, pause, a sound started or stopped): make it
    // heard as soon as the output can.
    virtual void changed() {}
    // What is playing, for the desktop's sound settings.
    virtual void setMediaName(const std::string&) {}

    // "PulseAudio 16.1", "SDL 2.26.5 (alsa)": what the user is told plays the sound.
    virtual std::string describe() const = 0;
    virtual unsigned periodFrames() const = 0;
    virtual int rate() const = 0;
};

} // namespace hwsound::detail
