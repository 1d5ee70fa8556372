#pragma once
// Output to a PulseAudio-protocol server (PulseAudio itself, or PipeWire's
// pipewire-pulse) through libpulse's threaded main loop: one float stereo stream that
// keeps a long buffer on the server, so the client wakes about twice a second and a
// busy machine never starves the sound card.
//
// A change is still heard at once: the output asks the server where playback is
// (read index less the sink's latency), steps the mixer back to just after that
// frame, mixes that stretch again with the new state and writes it over what the
// server holds (the first chunk at its absolute place, the rest after it, a chunk per
// turn of the loop: libpulse sends between turns, so the first chunk leaves before the
// rest is mixed).
// PulseAudio rewinds its sink to the new data; PipeWire's server plays it from its
// next graph cycle, so it gets a shorter buffer.
//
// Threads: the mixer runs only on the main loop's thread, inside this class's
// callbacks. The public calls come from the streaming thread (or the control thread
// before it starts and after it ends); they take the main loop's lock briefly, and
// open, reopen and setRunning after park wait for the server (bounded).

#include "Mixer.h"
#include "Output.h"
#include "PulseConnection.h"
#include "WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pa_stream;
struct pa_defer_event;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace hwsound::detail {

class PulseOutput final : public Output {
public:
    // `mixer` and `wake` outlive the output. `wake` is posted when the mixer asks for
    // the producer, and when the output stops, is lost or comes back.
    PulseOutput(Mixer& mixer, WakeSignal& wake);
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    // Connects to the server (PULSE_SERVER, or the session's) and opens the stream,
    // corked. ERR_OUTPUT_INIT when no server answers or it refuses the stream, with
    // its reason in the layer's last error detail.
    Result open(int rate);
    void close() override;
    bool isOpen() const override;

    void setRunning(bool running) override;
    bool mayMix() const override { return mayMix_.load(std::memory_order_acquire); }
    void park() override;
    bool parked() const override { return parked_; }
    bool lost() const override { return lost_.load(std::memory_order_acquire); }
    Result reopen() override;

    void changed() override;
    void setMediaName(const std::string& name) override;

    std::string describe() const override;
    unsigned periodFrames() const override { return minreqFrames_; }
    int rate() const override { return rate_; }

    // The buffer asked of the server, and what it granted (frames).
    unsigned targetFrames() const { return tlengthFrames_; }

private:
    Result connect();                 // main loop and context; lock not held
    Result openStream();              // lock held
    void closeStream();               // lock held
    void disconnect();                // lock not held
    void fill();                      // loop thread
    void writeAhead();                // loop thread: a start's first chunks, at once
    // Loop thread: mixes at most `frames` (a chunk at most, and only what every voice
    // can supply) and writes them after the last write, or where the mixer stands after
    // a step back. Returns the frames written.
    std::size_t writeMixed(std::size_t frames);
    // Lock held: what is to be written now: the rest of a step back's stretch, else
    // what the server asks for.
    std::size_t wantedFrames() const;
    std::size_t writableFrames() const;  // lock held
    void requestTiming(bool uncork);  // lock held
    void stepBack();                  // loop thread
    void checkCork();                 // loop thread
    void corkNow();                   // loop thread
    void markLost();                  // loop thread
    std::uint64_t playedFrames() const;  // lock held; mixer frames heard so far

    static void StreamState(pa_stream* stream, void* self);
    static void StreamWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void TimingDone(pa_stream* stream, int success, void* self);
    static void CorkTiming(pa_stream* stream, int success, void* self);
    static void Refill(pa_mainloop_api* api, pa_defer_event* event, void* self);
    static void Retry(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* self);
    static void CorkTimer(pa_mainloop_api* api, pa_time_event* event, const timeval* when, void* self);

    Mixer& mixer_;
    WakeSignal& wake_;
    int rate_ = 44100;
    std::unique_ptr<PulseConnection> loop_;

    // Guarded by the main loop's lock.
    pa_stream* stream_ = nullptr;
    pa_defer_event* refill_ = nullptr;
    pa_time_event* retry_ = nullptr;
    pa_time_event* corkTimer_ = nullptr;
    unsigned tlengthFrames_ = 0;
    unsigned minreqFrames_ = 0;
    unsigned marginFrames_ = 0;
    unsigned chunkFrames_ = 0;
    std::vector<float> chunk_;
    std::uint64_t base_ = 0;       // the mixer's position at the stream's first frame
    std::uint64_t written_ = 0;    // the mixer frame after the last the server holds
    bool seekPending_ = false;     // the next write lands where the mixer stands
    std::uint64_t sinkFrames_ = 0;  // the sink's latency when last asked
    bool running_ = false;          // wanted playing
    bool corked_ = true;
    bool stopping_ = false;         // cork once the fade out has been heard
    bool timingBusy_ = false;
    bool timingAgain_ = false;
    bool uncorkAfterTiming_ = false;
    bool parked_ = false;
    std::string mediaName_ = "Hushwell";

    std::atomic<bool> mayMix_{false};
    std::atomic<bool> lost_{false};
};

} // namespace hwsound::detail
