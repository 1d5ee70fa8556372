#pragma once
// A PulseAudio server of the test's own: its runtime folder, a null sink that paces its
// clients like a sound card, and a recording of that sink's monitor with the time each
// piece arrived. Started and stopped by the test, so a test can take the server away
// and bring it back. Needs `pulseaudio` and `parec` (./test.sh installs them).

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class PrivatePulse {
public:
    PrivatePulse();
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // Starts the server and waits until it answers. False (with the reason in Why())
    // when it does not within a few seconds.
    bool Start();
    // Ends it, as a crash or a restart of the desktop's server would.
    void Stop();
    // "unix:<folder>/native": what PULSE_SERVER names.
    const std::string& Address() const { return address; }
    // What `pactl <arguments>` prints, talking to this server.
    std::string Pactl(const std::string& arguments) const;
    const std::string& Why() const { return why; }

private:
    std::string folder;
    std::string address;
    pid_t server = -1;
    std::string why;
};

// Records the null sink's monitor (float stereo at 44.1 kHz) while it lives.
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    explicit MonitorRecorder(const PrivatePulse& pulse);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Waits until the monitor delivers in real time: a new null sink renders its first
    // second or two in one piece, which would look like a late sound. False when it
    // does not within a few seconds.
    bool WaitLive();
    // When the first frame whose left sample satisfies `heard` arrived, among frames that
    // arrived after `since`; waits up to `limit` for one. Empty when none came.
    std::optional<Clock::time_point> FirstArrival(Clock::time_point since, const std::function<bool(float)>& heard,
                                                  std::chrono::milliseconds limit);
    // The left samples that arrived after `since`.
    std::vector<float> LeftSince(Clock::time_point since);

private:
    struct Piece {
        Clock::time_point arrived;
        std::vector<float> left;
    };
    void Read();

    pid_t recorder = -1;
    int pipe = -1;
    std::thread reader;
    std::mutex mutex;
    std::vector<Piece> pieces;
};
