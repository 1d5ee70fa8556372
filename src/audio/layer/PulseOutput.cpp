#include "PulseOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace hwsound::detail {

namespace {

constexpr std::size_t frameBytes = 2 * sizeof(float);

// The server keeps this much: PulseAudio rewinds its sink on an overwrite, so a long
// buffer costs no delay; PipeWire's server cannot rewind and plays an overwrite after
// about two graph cycles, which a shorter buffer keeps short.
constexpr unsigned pulseBufferMilliseconds = 2000;
constexpr unsigned pipewireBufferMilliseconds = 1100;
// The server asks for more when this much has been played: one or two wake-ups a
// second. A sink that serves the stream alone keeps (buffer - 2 x request) / 2 in its
// own buffer; what it holds there it plays even when it cannot rewind, so that stays
// small: 100 ms on PulseAudio. On PipeWire it is the stream's latency, which sets the
// graph's cycle (rounded down to a power of two frames): 50 ms gives 2048 frames at
// 44.1 and 48 kHz, the longest cycle PipeWire runs by default. A change is heard
// there after about two cycles (85 ms); 30 ms would give 1024 frames, twice the
// server's work and wake-ups for all the hours Hushwell plays, to hear a change 40 ms
// sooner.
constexpr unsigned pulseRequestMilliseconds = 900;
constexpr unsigned pipewireRequestMilliseconds = 500;
// Playback starts once this much is there, so the first chunk is heard at once.
constexpr unsigned prebufferMilliseconds = 40;
// Written at most at a time, so the first chunk leaves early.
constexpr unsigned chunkMilliseconds = 100;
// Written before a corked stream starts.
constexpr unsigned startMilliseconds = 250;
// How far ahead of the playing frame an overwrite starts: PulseAudio needs a little
// time to take it in; PipeWire's server plays it from its next cycle anyway.
constexpr unsigned pulseMarginMilliseconds = 10;
// While the producer catches up, the output looks again after this long.
constexpr pa_usec_t retryMicroseconds = 10'000;

constexpr const char* applicationId = "org.hushwell.Hushwell";  // the desktop entry's

unsigned FramesOf(unsigned milliseconds, int rate)
{
    return static_cast<unsigned>(static_cast<std::uint64_t>(milliseconds) * static_cast<unsigned>(rate) / 1000);
}

} // namespace

PulseOutput::PulseOutput(Mixer& mixer, WakeSignal& wake) : mixer_(mixer), wake_(wake) {}

PulseOutput::~PulseOutput()
{
    close();
}

Result PulseOutput::open(int rate)
{
    rate_ = rate;
    chunkFrames_ = std::max(1u, FramesOf(chunkMilliseconds, rate));
    chunk_.assign(static_cast<std::size_t>(chunkFrames_) * 2, 0.0f);
    const Result connected = connect();
    if (connected != OK) {
        disconnect();
        lost_.store(true, std::memory_order_release);
        return connected;
    }
    loop_->lock();
    const Result opened = openStream();
    loop_->unlock();
    if (opened != OK) {
        disconnect();
        lost_.store(true, std::memory_order_release);
        return opened;
    }
    lost_.store(false, std::memory_order_release);
    return OK;
}

Result PulseOutput::connect()
{
    loop_ = std::make_unique<PulseConnection>();
    return loop_->connect([](void* self) { static_cast<PulseOutput*>(self)->markLost(); }, this);
}

Result PulseOutput::openStream()
{
    pa_context* context = loop_->context();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(rate_), 2};
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, mediaName_.c_str());
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, applicationId);
    stream_ = pa_stream_new_with_proplist(context, mediaName_.c_str(), &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (!stream_) {
        SetLastErrorDetail(loop_->error("cannot make a stream"));
        return ERR_OUTPUT_INIT;
    }
    // Made first: the server asks for data as soon as the stream is ready.
    pa_mainloop_api* api = loop_->api();
    refill_ = api->defer_new(api, &PulseOutput::Refill, this);
    api->defer_enable(refill_, 0);
    pa_stream_set_state_callback(stream_, &PulseOutput::StreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::StreamWrite, this);

    const unsigned buffer = loop_->pipewire() ? pipewireBufferMilliseconds : pulseBufferMilliseconds;
    marginFrames_ = loop_->pipewire() ? 0 : FramesOf(pulseMarginMilliseconds, rate_);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = FramesOf(buffer, rate_) * static_cast<std::uint32_t>(frameBytes);
    attributes.prebuf = FramesOf(prebufferMilliseconds, rate_) * static_cast<std::uint32_t>(frameBytes);
    const unsigned request = loop_->pipewire() ? pipewireRequestMilliseconds : pulseRequestMilliseconds;
    attributes.minreq = FramesOf(request, rate_) * static_cast<std::uint32_t>(frameBytes);
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    // Corked until something is to be heard; the server's timing is asked for when a
    // change needs it, not sent unasked (which would wake the client all the time).
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        SetLastErrorDetail(loop_->error("cannot open a stream"));
        closeStream();
        return ERR_OUTPUT_INIT;
    }
    pa_stream* stream = stream_;
    const bool ready = loop_->waitFor([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!ready || pa_stream_get_state(stream) != PA_STREAM_READY) {
        SetLastErrorDetail(ready ? loop_->error("the stream failed") : "PulseAudio: the stream does not open");
        closeStream();
        return ERR_OUTPUT_INIT;
    }
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_)) {
        tlengthFrames_ = granted->tlength / static_cast<unsigned>(frameBytes);
        minreqFrames_ = granted->minreq / static_cast<unsigned>(frameBytes);
    }
    corked_ = true;
    stopping_ = false;
    timingBusy_ = timingAgain_ = uncorkAfterTiming_ = false;
    // The stream's first frame is the mixer's next; nothing before it can be replaced.
    base_ = written_ = mixer_.position();
    seekPending_ = false;
    mixer_.setFloor(base_);
    return OK;
}

void PulseOutput::closeStream()
{
    pa_mainloop_api* api = loop_ ? loop_->api() : nullptr;
    if (refill_ && api)
        api->defer_free(refill_);
    if (retry_ && api)
        api->time_free(retry_);
    if (corkTimer_ && api)
        api->time_free(corkTimer_);
    refill_ = nullptr;
    retry_ = corkTimer_ = nullptr;
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    corked_ = true;
    stopping_ = false;
    mayMix_.store(false, std::memory_order_release);
}

void PulseOutput::disconnect()
{
    if (!loop_)
        return;
    loop_->lock();
    closeStream();
    loop_->unlock();
    loop_.reset();
    mayMix_.store(false, std::memory_order_release);
}

void PulseOutput::close()
{
    disconnect();
    running_ = false;
    parked_ = false;
}

bool PulseOutput::isOpen() const
{
    return loop_ != nullptr && !lost();
}

void PulseOutput::setRunning(bool running)
{
    if (!loop_ || lost()) {
        running_ = running;
        return;
    }
    loop_->lock();
    running_ = running;
    if (running) {
        stopping_ = false;
        if (corkTimer_) {
            loop_->api()->time_free(corkTimer_);
            corkTimer_ = nullptr;
        }
        if (!stream_ && openStream() != OK) {
            // The server may be going away: marked lost, the streaming thread reopens
            // the connection on its next check.
            lost_.store(true, std::memory_order_release);
            wake_.post();
            loop_->unlock();
            return;
        }
        parked_ = false;
        mayMix_.store(true, std::memory_order_release);
        // A corked stream may hold stale sound: it is replaced from the playing frame
        // before the stream runs.
        requestTiming(corked_);
        loop_->api()->defer_enable(refill_, 1);
    } else if (stream_ && !corked_ && !stopping_) {
        stopping_ = true;
        checkCork();
    } else if (!stream_ || corked_) {
        mayMix_.store(false, std::memory_order_release);
    }
    loop_->unlock();
}

void PulseOutput::park()
{
    if (!loop_ || lost())
        return;
    loop_->lock();
    if (stream_ && corked_ && !running_) {
        closeStream();
        parked_ = true;
    }
    loop_->unlock();
}

Result PulseOutput::reopen()
{
    disconnect();
    const bool running = running_;
    const Result result = open(rate_);
    if (result == OK) {
        parked_ = false;
        if (running)
            setRunning(true);
    }
    return result;
}

void PulseOutput::changed()
{
    if (!loop_ || lost())
        return;
    loop_->lock();
    if (stream_ && mayMix_.load(std::memory_order_relaxed))
        requestTiming(false);
    loop_->unlock();
}

void PulseOutput::setMediaName(const std::string& name)
{
    if (!loop_) {
        mediaName_ = name;
        return;
    }
    loop_->lock();
    mediaName_ = name;
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, name.c_str());
        if (pa_operation* op = pa_stream_proplist_update(stream_, PA_UPDATE_REPLACE, properties, nullptr, nullptr))
            pa_operation_unref(op);
        pa_proplist_free(properties);
    }
    loop_->unlock();
}

std::string PulseOutput::describe() const
{
    return loop_ ? loop_->describe() : std::string("PulseAudio");
}

void PulseOutput::requestTiming(bool uncork)
{
    uncorkAfterTiming_ = uncorkAfterTiming_ || uncork;
    if (timingBusy_) {
        timingAgain_ = true;
        return;
    }
    if (pa_operation* op = pa_stream_update_timing_info(stream_, &PulseOutput::TimingDone, this)) {
        timingBusy_ = true;
        pa_operation_unref(op);
    }
}

std::uint64_t PulseOutput::playedFrames() const
{
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->read_index_corrupt || timing->read_index < 0)
        return base_;
    const auto read = static_cast<std::uint64_t>(timing->read_index) / frameBytes;
    // A corked stream's sink plays none of it.
    const std::uint64_t inSink = corked_ ? 0 : timing->sink_usec * static_cast<std::uint64_t>(rate_) / 1'000'000;
    return base_ + (read > inSink ? read - inSink : 0);
}

std::size_t PulseOutput::writeMixed(std::size_t frames)
{
    frames = mixer_.readyFrames(std::min<std::size_t>(frames, chunkFrames_));
    if (frames == 0)
        return 0;
    const std::uint64_t from = mixer_.position();
    if (mixer_.mix(chunk_.data(), static_cast<unsigned>(frames)))
        wake_.post();
    const auto offset = seekPending_ ? static_cast<std::int64_t>((from - base_) * frameBytes) : 0;
    pa_stream_write(stream_, chunk_.data(), frames * frameBytes, nullptr, offset,
                    seekPending_ ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE);
    seekPending_ = false;
    written_ = std::max(written_, mixer_.position());
    return frames;
}

std::size_t PulseOutput::wantedFrames() const
{
    const std::uint64_t position = mixer_.position();
    return position < written_ ? static_cast<std::size_t>(written_ - position) : writableFrames();
}

std::size_t PulseOutput::writableFrames() const
{
    const std::size_t writable = pa_stream_writable_size(stream_);
    return writable == static_cast<std::size_t>(-1) ? 0 : writable / frameBytes;
}

void PulseOutput::stepBack()
{
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (!timing || timing->read_index_corrupt)
        return;
    sinkFrames_ = timing->sink_usec * static_cast<std::uint64_t>(rate_) / 1'000'000;
    const std::uint64_t played = playedFrames();
    mixer_.setFloor(played);
    mixer_.stepBack(played + marginFrames_);
    // The first chunk now, the rest from fill(); everything written is written over,
    // though an earlier step back may still be on its way through it. The server then
    // asks again for what was overwritten.
    seekPending_ = true;
    writeMixed(wantedFrames());
}

void PulseOutput::fill()
{
    pa_mainloop_api* api = loop_->api();
    if (!stream_ || !refill_ || pa_stream_get_state(stream_) != PA_STREAM_READY ||
        !mayMix_.load(std::memory_order_relaxed)) {
        if (refill_)
            api->defer_enable(refill_, 0);
        return;
    }
    const std::size_t wanted = wantedFrames();
    if (wanted == 0) {
        api->defer_enable(refill_, 0);
        return;
    }
    const std::size_t frames = writeMixed(wanted);
    if (frames == 0) {
        // The producer is behind: the server still holds plenty, so wait for it
        // instead of writing a gap.
        wake_.post();
        api->defer_enable(refill_, 0);
        if (!retry_)
            retry_ = pa_context_rttime_new(loop_->context(), pa_rtclock_now() + retryMicroseconds, &PulseOutput::Retry,
                                           this);
        return;
    }
    // Without asking the server: it holds at most its buffer, the sink a little more,
    // so nothing before this can still be replaced.
    const std::uint64_t position = mixer_.position();
    const std::uint64_t held = tlengthFrames_ + sinkFrames_ + chunkFrames_;
    if (position > base_ + held)
        mixer_.setFloor(position - held);
    // One chunk per turn of the loop, so the first leaves at once.
    api->defer_enable(refill_, wanted > frames ? 1 : 0);
}

void PulseOutput::writeAhead()
{
    std::size_t left = FramesOf(startMilliseconds, rate_);
    while (left > 0) {
        const std::size_t frames = writeMixed(std::min(left, wantedFrames()));
        if (frames == 0)
            break;
        left -= frames;
    }
}

void PulseOutput::checkCork()
{
    if (pa_operation* op = pa_stream_update_timing_info(stream_, &PulseOutput::CorkTiming, this))
        pa_operation_unref(op);
}

void PulseOutput::corkNow()
{
    if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr))
        pa_operation_unref(op);
    corked_ = true;
    stopping_ = false;
    loop_->api()->defer_enable(refill_, 0);
    mayMix_.store(false, std::memory_order_release);
    wake_.post();
}

void PulseOutput::markLost()
{
    mayMix_.store(false, std::memory_order_release);
    lost_.store(true, std::memory_order_release);
    wake_.post();
}

void PulseOutput::StreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        output->markLost();
    output->loop_->signal();
}

void PulseOutput::StreamWrite(pa_stream*, std::size_t, void* self)
{
    static_cast<PulseOutput*>(self)->fill();
}

void PulseOutput::Refill(pa_mainloop_api*, pa_defer_event*, void* self)
{
    static_cast<PulseOutput*>(self)->fill();
}

void PulseOutput::Retry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    api->time_free(event);
    output->retry_ = nullptr;
    output->fill();
}

void PulseOutput::TimingDone(pa_stream*, int success, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    output->timingBusy_ = false;
    if (!output->stream_)
        return;
    if (success && output->mayMix_.load(std::memory_order_relaxed))
        output->stepBack();
    if (output->uncorkAfterTiming_ && output->mayMix_.load(std::memory_order_relaxed)) {
        output->uncorkAfterTiming_ = false;
        // Sound first, then the uncork: the server starts its sink on what it holds
        // then, and data that comes after waits behind what the sink already has.
        output->writeAhead();
        if (pa_operation* op = pa_stream_cork(output->stream_, 0, nullptr, nullptr))
            pa_operation_unref(op);
        output->corked_ = false;
    }
    if (output->timingAgain_) {
        output->timingAgain_ = false;
        output->requestTiming(false);
    }
    if (output->refill_)
        output->loop_->api()->defer_enable(output->refill_, 1);
}

void PulseOutput::CorkTiming(pa_stream*, int success, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    if (!output->stream_ || !output->stopping_)
        return;
    if (!success) {
        output->corkNow();
        return;
    }
    const std::uint64_t played = output->playedFrames();
    const std::uint64_t until = output->mixer_.audibleUntil();
    if (played >= until) {
        output->corkNow();
        return;
    }
    // The fade is still on its way to the speakers: look again once it should be out.
    const pa_usec_t left = (until - played) * 1'000'000 / static_cast<std::uint64_t>(output->rate_) + 5'000;
    if (output->corkTimer_)
        output->loop_->api()->time_free(output->corkTimer_);
    output->corkTimer_ =
        pa_context_rttime_new(output->loop_->context(), pa_rtclock_now() + left, &PulseOutput::CorkTimer, output);
}

void PulseOutput::CorkTimer(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    api->time_free(event);
    output->corkTimer_ = nullptr;
    if (output->stream_ && output->stopping_)
        output->checkCork();
}

} // namespace hwsound::detail
