/*
 * Runs a PulseAudio context on libpulse's threaded main loop and turns its asynchronous replies
 * into blocking calls. connect() builds the loop and context, starts the thread, then sleeps in
 * waitFor until the context is ready and the server has described itself. The static callbacks run
 * on the loop's thread, store what they learn in the object and signal the sleeper. The loop's
 * lock guards that shared state, and the destructor takes everything down in reverse order.
 */
#include "PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace hwsound::detail {

namespace {

// Connecting and opening a stream give up after this long.
constexpr pa_usec_t waitLimitMicroseconds = 3'000'000;

constexpr const char* applicationId = "org.hushwell.Hushwell";

} // namespace

PulseConnection::~PulseConnection()
{
    // The callback goes first, since disconnecting changes the context's state and would otherwise
    // report a lost server. The lock must be released before the stop, which joins a thread that
    // needs it to finish.
    if (started_) {
        lock();
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
        }
        unlock();
        pa_threaded_mainloop_stop(mainloop_);
    }
    // No loop thread runs by now, so no lock is needed. A connect() that failed early leaves
    // either pointer null.
    if (context_)
        pa_context_unref(context_);
    if (mainloop_)
        pa_threaded_mainloop_free(mainloop_);
}

pa_mainloop_api* PulseConnection::api() const
{
    return pa_threaded_mainloop_get_api(mainloop_);
}

void PulseConnection::lock() const
{
    pa_threaded_mainloop_lock(mainloop_);
}

void PulseConnection::unlock() const
{
    pa_threaded_mainloop_unlock(mainloop_);
}

void PulseConnection::signal() const
{
    pa_threaded_mainloop_signal(mainloop_, 0);
}

bool PulseConnection::waitFor(const std::function<bool()>& done) const
{
    // The timer lives on this stack frame, so its event must be freed before returning.
    struct Timer {
        pa_threaded_mainloop* mainloop;
        bool expired = false;
    } timer{mainloop_};
    pa_time_event* event = pa_context_rttime_new(
        context_, pa_rtclock_now() + waitLimitMicroseconds,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
            auto* t = static_cast<Timer*>(user);
            t->expired = true;
            pa_threaded_mainloop_signal(t->mainloop, 0);
        },
        &timer);
    // Waiting releases the lock while asleep, which lets the callbacks run. Any signal wakes it,
    // including one meant for something else, so both conditions are tested again each time.
    while (!done() && !timer.expired)
        pa_threaded_mainloop_wait(mainloop_);
    // Asked once more, so a result that arrives together with the timeout still counts as success.
    const bool finished = done();
    if (event)
        api()->time_free(event);
    return finished;
}

std::string PulseConnection::error(const char* what) const
{
    std::string text = std::string("PulseAudio: ") + what;
    if (context_)
        text += std::string(": ") + pa_strerror(pa_context_errno(context_));
    return text;
}

std::string PulseConnection::describe() const
{
    if (serverName_.empty())
        return "PulseAudio";
    // PipeWire names itself ("PulseAudio (on PipeWire 0.3.65)"); PulseAudio only says
    // "pulseaudio".
    if (pipewire_)
        return serverName_;
    return "PulseAudio " + serverVersion_;
}

Result PulseConnection::connect(Lost lost, void* user)
{
    lost_ = lost;
    user_ = user;
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) {
        SetLastErrorDetail("PulseAudio: out of memory");
        return ERR_OUTPUT_INIT;
    }
    pa_threaded_mainloop_set_name(mainloop_, "hushwell-pulse");
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Hushwell");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, applicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, applicationId);
    context_ = pa_context_new_with_proplist(api(), "Hushwell", properties);
    pa_proplist_free(properties);
    if (!context_) {
        SetLastErrorDetail("PulseAudio: out of memory");
        return ERR_OUTPUT_INIT;
    }
    pa_context_set_state_callback(context_, &PulseConnection::ContextState, this);
    // No autospawn: a desktop without a server is told so, not handed a new daemon.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        SetLastErrorDetail(error("cannot connect"));
        return ERR_OUTPUT_INIT;
    }
    if (pa_threaded_mainloop_start(mainloop_) < 0) {
        SetLastErrorDetail("PulseAudio: cannot start its thread");
        return ERR_OUTPUT_INIT;
    }
    // Tells the destructor that there is a thread to stop.
    started_ = true;

    lock();
    pa_context* context = context_;
    // A failed context ends the wait too, so true means only that the state is settled; the check
    // below tells ready from failed.
    const bool ready = waitFor([context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!ready || pa_context_get_state(context) != PA_CONTEXT_READY) {
        SetLastErrorDetail(ready ? error("cannot connect") : "PulseAudio: the server does not answer");
        unlock();
        return ERR_OUTPUT_INIT;
    }
    serverName_.clear();
    // A missing answer is no error: the name stays empty and describe() falls back to plain
    // "PulseAudio".
    if (pa_operation* op = pa_context_get_server_info(context, &PulseConnection::ServerInfo, this)) {
        waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        pa_operation_unref(op);
    }
    unlock();
    return OK;
}

void PulseConnection::ContextState(pa_context* context, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && connection->lost_)
        connection->lost_(connection->user_);
    connection->signal();
}

void PulseConnection::ServerInfo(pa_context*, const pa_server_info* info, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    // The info is null when the query failed, and its strings last only for this callback, hence
    // the copies.
    if (info) {
        connection->serverName_ = info->server_name ? info->server_name : "";
        connection->serverVersion_ = info->server_version ? info->server_version : "";
        connection->pipewire_ = connection->serverName_.find("PipeWire") != std::string::npos;
    }
    connection->signal();
}

} // namespace hwsound::detail
