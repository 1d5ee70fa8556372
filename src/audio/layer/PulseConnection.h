#pragma once
// One connection to a PulseAudio-protocol server (PulseAudio, or PipeWire's
// pipewire-pulse): libpulse's threaded main loop, its thread named "hushwell-pulse",
// a context that names Hushwell and its icon to the desktop, and what the server says
// it is. connect() and the destructor are called without the loop's lock (they start
// and stop its thread); everything else with the lock held, as the loop's own
// callbacks hold it.

#include "Result.h"

#include <functional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_mainloop_api;
struct pa_server_info;

namespace hwsound::detail {

class PulseConnection {
public:
    using Lost = void (*)(void* user);

    PulseConnection() = default;
    // Disconnects and stops the loop's thread. Anything made on the context (a stream,
    // events) must be gone first.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects (PULSE_SERVER, or the session's server; never starts one) and asks the
    // server what it is. `lost` is called on the loop's thread when the server goes away.
    // ERR_OUTPUT_INIT when no server answers, with the reason in the layer's last error
    // detail.
    Result connect(Lost lost, void* user);

    pa_context* context() const { return context_; }
    pa_mainloop_api* api() const;
    void lock() const;
    void unlock() const;
    // Loop thread: wakes a waitFor.
    void signal() const;
    // Lock held: waits until `done` says so, or gives up after 3 s (false).
    bool waitFor(const std::function<bool()>& done) const;

    // PipeWire's server: it cannot rewind and wants a shorter buffer.
    bool pipewire() const { return pipewire_; }
    // "PulseAudio 16.1", "PulseAudio (on PipeWire 0.3.65)".
    std::string describe() const;
    // "PulseAudio: <what>: <the server's reason>".
    std::string error(const char* what) const;

private:
    static void ContextState(pa_context* context, void* self);
    static void ServerInfo(pa_context* context, const pa_server_info* info, void* self);

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    bool started_ = false;
    Lost lost_ = nullptr;
    void* user_ = nullptr;
    std::string serverName_;
    std::string serverVersion_;
    bool pipewire_ = false;
};

} // namespace hwsound::detail
