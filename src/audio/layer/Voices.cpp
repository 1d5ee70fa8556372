#include "Voices.h"

#include "Panning.h"

#include <algorithm>

namespace hwsound::detail {

void VoicePool::allocate(int count)
{
    voices_ = std::make_unique<Voice[]>(static_cast<std::size_t>(count));
    control_.clear();
    control_.resize(static_cast<std::size_t>(count));
    count_ = count;
}

void VoicePool::setRingFrames(std::size_t ringFrames, std::size_t fillFrames)
{
    std::size_t capacity = 1;
    while (capacity < ringFrames)
        capacity <<= 1;
    ringFrames_ = capacity;
    fillFrames_ = fillFrames;
}

std::vector<VoicePool::Retired> VoicePool::clear()
{
    std::vector<Retired> closing = std::move(retired_);
    retired_.clear();
    for (VoiceControl& control : control_) {
        if (control.feeder || control.sound)
            closing.push_back({std::move(control.feeder), std::move(control.sound)});
    }
    control_.clear();
    deferRelease_ = false;
    voices_.reset();
    count_ = 0;
    return closing;
}

int VoicePool::find(std::uint32_t slot, std::uint32_t generation)
{
    if (generation == 0 || slot >= static_cast<std::uint32_t>(count_))
        return -1;
    reclaimDone();
    if (control_[slot].generation != generation)
        return -1;
    return active(static_cast<int>(slot)) ? static_cast<int>(slot) : -1;
}

int VoicePool::claim(int channelIndex, bool mixerIdle)
{
    // A Free slot with a generation is being primed by a start (see prime).
    const auto isFree = [this](int i) {
        return voices_[i].phase.load(std::memory_order_acquire) == Free && control_[static_cast<std::size_t>(i)].generation == 0;
    };
    if (channelIndex == CHANNEL_FREE) {
        for (int i = 0; i < count_; ++i) {
            if (isFree(i))
                return i;
        }
        if (!mixerIdle)
            return -1;
        // Channels still fading out are finished at once when nothing mixes.
        finishStopping();
        for (int i = 0; i < count_; ++i) {
            if (isFree(i))
                return i;
        }
        return -1;
    }
    Voice& voice = voices_[channelIndex];
    if (active(channelIndex))
        stop(channelIndex, mixerIdle);
    if (voice.phase.load(std::memory_order_acquire) == Stopping && mixerIdle) {
        voice.phase.store(Done, std::memory_order_release);
        reclaimDone();
    }
    return isFree(channelIndex) ? channelIndex : -1;
}

Result VoicePool::start(int index, std::uint32_t generation, const std::shared_ptr<SoundObject>& sound,
                        std::unique_ptr<Feeder>&& feeder, bool paused)
{
    Voice& voice = voices_[index];
    try {
        if (voice.ring.capacity() < ringFrames_)
            voice.ring.allocate(ringFrames_, 2);
    } catch (const std::bad_alloc&) {
        return ERR_MEMORY;
    }
    voice.ring.reset(feeder->ringChannels());
    voice.paused.store(paused, std::memory_order_relaxed);
    voice.startsAtLevel.store(false, std::memory_order_relaxed);
    voice.volume.store(1.0f, std::memory_order_relaxed);
    voice.group.store(0, std::memory_order_relaxed);
    voice.endOfData.store(false, std::memory_order_relaxed);
    // A channel started paused has nothing to fade: it is silent from the start, so
    // it does not wake the device.
    voice.silent.store(paused, std::memory_order_relaxed);
    // The mixer's own fields, safe to reset here: the slot is Free, so the mixer let go
    // of it, or nothing has mixed since it was finished (MixGraph.h).
    voice.mix = VoiceMix{};
    // Never 0, which a mixer snapshot reads as "no voice".
    if (++incarnations_ == 0)
        ++incarnations_;
    voice.incarnation.store(incarnations_, std::memory_order_relaxed);

    VoiceControl& control = control_[static_cast<std::size_t>(index)];
    control = VoiceControl{};
    control.generation = generation;
    control.sound = sound;
    control.feeder = std::move(feeder);
    control.is3D = (sound->mode & MODE_3D) != 0;
    control.paused = paused;
    updatePan(index);
    sound->voice = index;
    // Reserved (generation set, still Free) and its feeder lent out until activate.
    control.feeding = true;
    return OK;
}

void VoicePool::activate(int index, Feeder::Status primed, bool mixerIdle)
{
    VoiceControl& control = control_[static_cast<std::size_t>(index)];
    control.feeding = false;
    settle(index, primed);
    voices_[index].phase.store(Active, std::memory_order_release);
    // Released, or started again elsewhere, while it was being primed: it must not
    // play on.
    if (control.sound->released || control.sound->voice != index)
        stop(index, mixerIdle);
}

void VoicePool::stop(int index, bool mixerIdle)
{
    Voice& voice = voices_[index];
    // Nothing feeds a voice that is not Active: let go of its file now (or, while
    // the streaming thread is filling it, as soon as that fill is over). With a
    // streaming thread, that thread closes it once the voice is reclaimed.
    VoiceControl& control = control_[static_cast<std::size_t>(index)];
    if (control.feeder && !control.feeding && !deferRelease_)
        control.feeder->finish();
    int expected = Active;
    if (mixerIdle) {
        voice.phase.store(Done, std::memory_order_release);
        reclaimDone();
    } else {
        voice.phase.compare_exchange_strong(expected, Stopping, std::memory_order_acq_rel);
    }
}

void VoicePool::reclaimDone()
{
    for (int i = 0; i < count_; ++i) {
        Voice& voice = voices_[i];
        if (voice.phase.load(std::memory_order_acquire) != Done)
            continue;
        VoiceControl& control = control_[static_cast<std::size_t>(i)];
        if (control.feeding)
            continue;  // freed once the streaming thread's fill is over
        if (control.sound && control.sound->voice == i)
            control.sound->voice = -1;
        if (deferRelease_) {
            // Closing files and freeing decoders is left to the streaming thread,
            // outside the mutex.
            retired_.push_back({std::move(control.feeder), std::move(control.sound)});
        } else {
            if (control.feeder)
                control.feeder->finish();
            control.feeder.reset();
            control.sound.reset();
        }
        control.generation = 0;
        voice.phase.store(Free, std::memory_order_release);
    }
}

void VoicePool::finishStopping()
{
    for (int i = 0; i < count_; ++i) {
        if (voices_[i].phase.load(std::memory_order_acquire) == Stopping)
            voices_[i].phase.store(Done, std::memory_order_release);
    }
    reclaimDone();
}

bool VoicePool::feed(int index, std::size_t want, std::size_t work)
{
    Voice& voice = voices_[index];
    VoiceControl& control = control_[static_cast<std::size_t>(index)];
    if (!control.feeder || voice.endOfData.load(std::memory_order_relaxed))
        return false;
    return settle(index, control.feeder->fill(voice.ring, want, work));
}

Feeder* VoicePool::beginFeed(int index)
{
    Voice& voice = voices_[index];
    VoiceControl& control = control_[static_cast<std::size_t>(index)];
    if (!active(index) || !control.feeder || control.feeding || voice.endOfData.load(std::memory_order_relaxed))
        return nullptr;
    control.feeding = true;
    return control.feeder.get();
}

bool VoicePool::finishFeed(int index, Feeder::Status status)
{
    VoiceControl& control = control_[static_cast<std::size_t>(index)];
    control.feeding = false;
    // Stopped while it was being filled: its file is let go now, or by the streaming
    // thread without the mutex once the voice is reclaimed.
    if (!active(index)) {
        if (control.feeder && !deferRelease_)
            control.feeder->finish();
        return false;
    }
    return settle(index, status);
}

bool VoicePool::settle(int index, Feeder::Status status)
{
    Voice& voice = voices_[index];
    VoiceControl& control = control_[static_cast<std::size_t>(index)];
    const bool ended = status == Feeder::Status::Ended || status == Feeder::Status::Failed;
    if (control.feeder->hasFailures() || status == Feeder::Status::Failed) {
        Feeder::Failures taken = control.feeder->takeFailures();
        FailureRecord record;
        record.sound = control.sound;
        record.ended = status == Feeder::Status::Failed;
        record.count = taken.count;
        record.files = std::move(taken.files);
        failures_.push_back(std::move(record));
    }
    if (ended) {
        if (status == Feeder::Status::Failed)
            ++endedByError_;
        voice.endOfData.store(true, std::memory_order_release);
        return false;
    }
    return status == Feeder::Status::More;
}

std::vector<VoicePool::Retired> VoicePool::takeRetired()
{
    std::vector<Retired> taken = std::move(retired_);
    retired_.clear();
    return taken;
}

std::vector<FailureRecord> VoicePool::takeFailures()
{
    std::vector<FailureRecord> taken = std::move(failures_);
    failures_.clear();
    return taken;
}

void VoicePool::updatePan(int index)
{
    const VoiceControl& control = control_[static_cast<std::size_t>(index)];
    Voice& voice = voices_[index];
    const PanGains pan = ComputePan(control.is3D, voice.ring.channels() == 1, control.position, control.spread);
    for (int k = 0; k < 4; ++k)
        voice.pan[k].store(pan.g[k], std::memory_order_relaxed);
}

bool VoicePool::anythingAudible() const
{
    for (int i = 0; i < count_; ++i) {
        const Voice& voice = voices_[i];
        const int phase = voice.phase.load(std::memory_order_acquire);
        if (phase == Stopping)
            return true;
        if (phase == Active &&
            (!voice.paused.load(std::memory_order_relaxed) || !voice.silent.load(std::memory_order_acquire)))
            return true;
    }
    return false;
}

int VoicePool::countActive() const
{
    int count = 0;
    for (int i = 0; i < count_; ++i)
        count += active(i) ? 1 : 0;
    return count;
}

} // namespace hwsound::detail
