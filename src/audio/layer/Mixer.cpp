#include "Mixer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

namespace hwsound::detail {

namespace {

// Adds `n` frames of a mono or stereo ring segment with constant gains.
void AddSteady(const float* src, int channels, const float g[4], float* out, std::size_t n)
{
    if (channels == 1) {
        const float l = g[0], r = g[2];
        for (std::size_t i = 0; i < n; ++i) {
            const float s = src[i];
            out[2 * i] += l * s;
            out[2 * i + 1] += r * s;
        }
    } else if (g[1] == 0.0f && g[2] == 0.0f) {
        const float l = g[0], r = g[3];
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * i] += l * src[2 * i];
            out[2 * i + 1] += r * src[2 * i + 1];
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const float a = src[2 * i], b = src[2 * i + 1];
            out[2 * i] += g[0] * a + g[1] * b;
            out[2 * i + 1] += g[2] * a + g[3] * b;
        }
    }
}

// Adds `n` frames while the gains move by `step` a frame.
void AddRamp(const float* src, int channels, float g[4], const float step[4], float* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k)
            g[k] += step[k];
        if (channels == 1) {
            out[2 * i] += g[0] * src[i];
            out[2 * i + 1] += g[2] * src[i];
        } else {
            const float a = src[2 * i], b = src[2 * i + 1];
            out[2 * i] += g[0] * a + g[1] * b;
            out[2 * i + 1] += g[2] * a + g[3] * b;
        }
    }
}

bool AllZero(const float g[4])
{
    return g[0] == 0.0f && g[1] == 0.0f && g[2] == 0.0f && g[3] == 0.0f;
}

// Pause and resume fades: the share of the way from the start level still to go, at
// `done` of `length` frames. A fade out falls evenly in decibels, 60 dB over its length
// (the last thousandth then goes to silence, far below hearing): what a listener hears
// as a steady fade, where a straight line seems to hold on and then drop. A fade in
// rises along a cube, fast at first and settling gently, so the sound answers at once.
// Either is heard within milliseconds of the click.
float FadeRemaining(int done, int length, bool out)
{
    const float through = static_cast<float>(done) / static_cast<float>(length);
    if (out)
        return std::exp2(-9.965784f * through);  // 10^(-3 x through)
    const float left = 1.0f - through;
    return left * left * left;
}

// Frames of a fade drawn as one straight piece (under a millisecond at 44.1 kHz).
constexpr int fadePiece = 32;

// The per-frame step of the ramp or fade under way for its next `frames` frames.
void StepTowards(const VoiceMix& mix, int frames, float step[4])
{
    if (mix.fadeLength == 0) {
        for (int k = 0; k < 4; ++k)
            step[k] = (mix.target[k] - mix.gain[k]) / static_cast<float>(mix.rampLeft);
        return;
    }
    // Where the curve is `frames` on; the last piece lands on the target exactly.
    const int left = mix.rampLeft - frames;
    const float remaining = FadeRemaining(mix.fadeLength - left, mix.fadeLength, AllZero(mix.target));
    for (int k = 0; k < 4; ++k) {
        const float goal = left == 0 ? mix.target[k] : mix.target[k] + (mix.from[k] - mix.target[k]) * remaining;
        step[k] = (goal - mix.gain[k]) / static_cast<float>(frames);
    }
}

} // namespace

void Mixer::configure(Voice* voices, int voiceCount, GroupNode* groups, int rampFrames, int fadeFrames, int mixRate)
{
    limiter_.configure(mixRate);
    voices_ = voices;
    voiceCount_ = voiceCount;
    groups_ = groups;
    rampFrames_ = std::max(1, rampFrames);
    fadeFrames_ = std::max(1, fadeFrames);
    groupGain_ = std::make_unique<float[]>(maxGroups);
    historyFrames_ = 0;
    position_ = floor_ = audibleUntil_ = 0;
    highWater_ = 0;
    snapshots_.reset();
    voiceSnapshots_.reset();
}

void Mixer::enableStepBack(std::size_t historyFrames)
{
    // Two more than the history holds, so the snapshot at the floor is never the one
    // being replaced.
    const std::size_t count = historyFrames / snapshotFrames + 2;
    // Calloc, for blocks this large, maps zero pages the kernel has not touched yet:
    // only the snapshots and voices in use ever cost memory or time. Zeroing all of it
    // up front (11 MB for 4 s of 128 voices at 44.1 kHz) held up the first sound by tens
    // of ms.
    static_assert(std::is_trivially_copyable_v<Snapshot> && std::is_trivially_destructible_v<Snapshot>);
    static_assert(std::is_trivially_copyable_v<VoiceSnapshot> && std::is_trivially_destructible_v<VoiceSnapshot>);
    std::unique_ptr<Snapshot[], FreeMemory> snapshots(static_cast<Snapshot*>(std::calloc(count, sizeof(Snapshot))));
    std::unique_ptr<VoiceSnapshot[], FreeMemory> voiceSnapshots(static_cast<VoiceSnapshot*>(
        std::calloc(count * static_cast<std::size_t>(voiceCount_), sizeof(VoiceSnapshot))));
    if (!snapshots || !voiceSnapshots)
        throw std::bad_alloc();
    snapshots_ = std::move(snapshots);
    voiceSnapshots_ = std::move(voiceSnapshots);
    snapshotCount_ = count;
    historyFrames_ = historyFrames;
}

bool Mixer::mix(float* out, unsigned frameCount)
{
    bool wake = false;
    if (stepsBack()) {
        setFloor(floor_);  // the history's own limit moves it on
        retireFinished(&wake);
    }

    // Each group's gain with all its ancestors', once per call. The depth limit keeps
    // a tree caught mid-change from looping.
    const int groupsInUse = std::min(groupCount.load(std::memory_order_acquire), maxGroups);
    for (int g = 0; g < groupsInUse; ++g) {
        float gain = 1.0f;
        int node = g;
        for (int depth = 0; node >= 0 && node < maxGroups && depth < 32; ++depth) {
            gain *= groups_[node].volume.load(std::memory_order_relaxed);
            node = groups_[node].parent.load(std::memory_order_relaxed);
        }
        groupGain_[g] = gain;
    }

    unsigned done = 0;
    while (done < frameCount) {
        unsigned n = frameCount - done;
        if (stepsBack()) {
            const unsigned into = static_cast<unsigned>(position_ % snapshotFrames);
            if (into == 0)
                takeSnapshot();
            n = std::min(n, snapshotFrames - into);
        }
        float* block = out + 2 * static_cast<std::size_t>(done);
        wake = mixBlock(block, n) || wake;
        // Many loud channels together must neither wrap in the device's integer format
        // nor be squared off by a hard clip.
        limiter_.process(block, n);
        for (unsigned i = 0; i < 2 * n; ++i) {
            if (block[i] != 0.0f) {
                audibleUntil_ = position_ + n;
                break;
            }
        }
        position_ += n;
        done += n;
    }

    blocks.fetch_add(1, std::memory_order_relaxed);
    frames.fetch_add(frameCount, std::memory_order_relaxed);
    return wake;
}

bool Mixer::mixBlock(float* out, unsigned frameCount)
{
    std::fill(out, out + 2 * static_cast<std::size_t>(frameCount), 0.0f);
    const int groupsInUse = std::min(groupCount.load(std::memory_order_acquire), maxGroups);
    bool wake = false;
    for (int i = 0; i < voiceCount_; ++i) {
        Voice& voice = voices_[i];
        const int phase = voice.phase.load(std::memory_order_acquire);
        if (phase != Active && phase != Stopping)
            continue;
        if (i >= highWater_)
            highWater_ = i + 1;
        if (voice.mix.finished)
            continue;
        const bool paused = voice.paused.load(std::memory_order_acquire);
        const bool stopping = phase == Stopping;
        float base = 0.0f;
        if (!paused && !stopping) {
            const int group = voice.group.load(std::memory_order_relaxed);
            base = voice.volume.load(std::memory_order_relaxed) *
                   (group >= 0 && group < groupsInUse ? groupGain_[group] : 1.0f);
        }
        float target[4];
        for (int k = 0; k < 4; ++k)
            target[k] = base * voice.pan[k].load(std::memory_order_relaxed);

        const bool fadesIn =
            voice.mix.wasPaused && !paused && !voice.startsAtLevel.load(std::memory_order_relaxed);
        if (!voice.mix.started && !fadesIn) {
            // Nothing heard yet: a new sound begins exactly at its level (its own first
            // frame is its start). One that was mixed while it waited paused rises from
            // that silence when the mix is resumed, as any resume does (MixGraph.h).
            std::copy(target, target + 4, voice.mix.gain);
            std::copy(target, target + 4, voice.mix.target);
            voice.mix.rampLeft = 0;
            voice.mix.fadeLength = 0;
            voice.mix.wasPaused = paused;
        } else if (!std::equal(target, target + 4, voice.mix.target)) {
            std::copy(target, target + 4, voice.mix.target);
            // Pause and resume fade gently; other changes only fast enough not to click.
            const bool fade = paused != voice.mix.wasPaused;
            voice.mix.rampLeft = fade ? fadeFrames_ : rampFrames_;
            voice.mix.fadeLength = fade ? fadeFrames_ : 0;
            std::copy(voice.mix.gain, voice.mix.gain + 4, voice.mix.from);
            voice.mix.wasPaused = paused;
        }

        if ((paused || stopping) && voice.mix.rampLeft == 0 && AllZero(voice.mix.gain)) {
            if (stopping) {
                finish(voice, position_, &wake);
            } else if (!voice.silent.load(std::memory_order_relaxed)) {
                voice.silent.store(true, std::memory_order_release);
                wake = true;
            }
            continue;
        }
        if (voice.silent.load(std::memory_order_relaxed))
            voice.silent.store(false, std::memory_order_release);

        // Fading into a pause or stop reads only as far as the fade goes, so a paused
        // channel resumes where its sound faded out.
        const std::size_t reading = paused || stopping
                                        ? std::min<std::size_t>(frameCount, static_cast<std::size_t>(voice.mix.rampLeft))
                                        : frameCount;
        mixVoice(voice, out, reading);

        const bool ended = voice.endOfData.load(std::memory_order_acquire) && voice.ring.readable() == 0;
        if (ended || (stopping && voice.mix.rampLeft == 0)) {
            finish(voice, position_ + frameCount, &wake);
        } else if (!voice.endOfData.load(std::memory_order_relaxed) && voice.ring.readable() < refillBelow_) {
            wake = true;
        }
    }
    return wake;
}

void Mixer::finish(Voice& voice, std::uint64_t at, bool* wake)
{
    if (!stepsBack()) {
        voice.phase.store(Done, std::memory_order_release);
        *wake = true;
        return;
    }
    // Kept until its end has been played: a step back may need it again.
    voice.mix.finished = true;
    voice.mix.finishedAt = at;
}

void Mixer::retireFinished(bool* wake)
{
    for (int i = 0; i < highWater_; ++i) {
        Voice& voice = voices_[i];
        if (!voice.mix.finished || voice.mix.finishedAt > floor_)
            continue;
        const int phase = voice.phase.load(std::memory_order_acquire);
        if (phase == Active || phase == Stopping) {
            voice.mix.finished = false;
            voice.phase.store(Done, std::memory_order_release);
            *wake = true;
        }
    }
}

void Mixer::setFloor(std::uint64_t position)
{
    if (!stepsBack())
        return;
    position = std::min(position, position_);
    // Never more than the history holds, whatever the output knows.
    if (position_ > historyFrames_)
        position = std::max<std::uint64_t>(position, position_ - historyFrames_);
    if (position <= floor_)
        return;
    floor_ = position;
    // What each voice had read at the last snapshot at or before the floor may go.
    const std::uint64_t at = floor_ - floor_ % snapshotFrames;
    const std::size_t index = static_cast<std::size_t>(at / snapshotFrames) % snapshotCount_;
    const Snapshot& snapshot = snapshots_[index];
    if (!snapshot.taken || snapshot.position != at)
        return;
    const VoiceSnapshot* entries = snapshotVoices(index);
    for (int i = 0; i < snapshot.voices; ++i) {
        Voice& voice = voices_[i];
        const int phase = voice.phase.load(std::memory_order_acquire);
        if ((phase == Active || phase == Stopping) && entries[i].incarnation != 0 &&
            entries[i].incarnation == voice.incarnation.load(std::memory_order_relaxed))
            voice.ring.retainFrom(entries[i].readPosition);
    }
}

void Mixer::takeSnapshot()
{
    const std::size_t index = static_cast<std::size_t>(position_ / snapshotFrames) % snapshotCount_;
    Snapshot& snapshot = snapshots_[index];
    snapshot.taken = true;
    snapshot.position = position_;
    snapshot.voices = highWater_;
    snapshot.audibleUntil = audibleUntil_;
    limiter_.save(snapshot.limiter);
    VoiceSnapshot* entries = snapshotVoices(index);
    for (int i = 0; i < highWater_; ++i) {
        const Voice& voice = voices_[i];
        VoiceSnapshot& entry = entries[i];
        const int phase = voice.phase.load(std::memory_order_acquire);
        if (phase != Active && phase != Stopping) {
            entry.incarnation = 0;
            continue;
        }
        entry.incarnation = voice.incarnation.load(std::memory_order_relaxed);
        entry.readPosition = voice.ring.readPosition();
        entry.mix = voice.mix;
    }
}

std::uint64_t Mixer::stepBack(std::uint64_t position)
{
    if (!stepsBack())
        return position_;
    position = std::max(position, floor_);
    if (position_ > historyFrames_)
        position = std::max<std::uint64_t>(position, position_ - historyFrames_);
    // Snapshots lie on multiples of snapshotFrames: the next one at or after the target.
    position += (snapshotFrames - position % snapshotFrames) % snapshotFrames;
    if (position >= position_)
        return position_;
    const std::size_t index = static_cast<std::size_t>(position / snapshotFrames) % snapshotCount_;
    const Snapshot& snapshot = snapshots_[index];
    if (!snapshot.taken || snapshot.position != position)
        return position_;
    const VoiceSnapshot* entries = snapshotVoices(index);
    for (int i = 0; i < highWater_; ++i) {
        Voice& voice = voices_[i];
        const int phase = voice.phase.load(std::memory_order_acquire);
        if (phase != Active && phase != Stopping)
            continue;
        const std::uint32_t incarnation = voice.incarnation.load(std::memory_order_relaxed);
        if (i < snapshot.voices && entries[i].incarnation == incarnation && incarnation != 0) {
            const VoiceSnapshot& entry = entries[i];
            if (!voice.ring.rewindRead(entry.readPosition))
                continue;
            voice.mix = entry.mix;
        } else {
            // Begun after that frame: it begins again from its start.
            if (!voice.ring.rewindRead(0))
                continue;
            voice.mix = VoiceMix{};
        }
        // A voice caught before the end of its fade is heard again until it ends.
        if (voice.mix.rampLeft > 0 || !AllZero(voice.mix.gain))
            voice.silent.store(false, std::memory_order_release);
    }
    limiter_.restore(snapshot.limiter);
    audibleUntil_ = snapshot.audibleUntil;
    position_ = position;
    return position_;
}

std::size_t Mixer::readyFrames(std::size_t want) const
{
    for (int i = 0; i < highWater_; ++i) {
        const Voice& voice = voices_[i];
        const int phase = voice.phase.load(std::memory_order_acquire);
        if ((phase != Active && phase != Stopping) || voice.mix.finished)
            continue;
        if (voice.endOfData.load(std::memory_order_acquire))
            continue;
        if (voice.paused.load(std::memory_order_relaxed) && voice.silent.load(std::memory_order_relaxed))
            continue;
        want = std::min(want, voice.ring.readable());
    }
    return want;
}

void Mixer::mixVoice(Voice& voice, float* out, std::size_t frameCount)
{
    // endOfData first: once it is seen, readable() is final.
    const bool endOfData = voice.endOfData.load(std::memory_order_acquire);
    std::size_t want = frameCount;
    const int channels = voice.ring.channels();
    while (want > 0) {
        std::size_t available = 0;
        const float* src = voice.ring.readRegion(&available);
        if (available == 0)
            break;
        std::size_t n = std::min(available, want);
        std::size_t done = 0;
        while (voice.mix.rampLeft > 0 && done < n) {
            // A straight ramp in one piece; a fade in short straight pieces along its curve.
            std::size_t r = std::min<std::size_t>(n - done, static_cast<std::size_t>(voice.mix.rampLeft));
            if (voice.mix.fadeLength > 0)
                r = std::min<std::size_t>(r, fadePiece);
            float step[4];
            StepTowards(voice.mix, static_cast<int>(r), step);
            AddRamp(src + done * channels, channels, voice.mix.gain, step, out + 2 * done, r);
            voice.mix.rampLeft -= static_cast<int>(r);
            if (voice.mix.rampLeft == 0)
                std::copy(voice.mix.target, voice.mix.target + 4, voice.mix.gain);
            done += r;
        }
        if (done < n)
            AddSteady(src + done * channels, channels, voice.mix.gain, out + 2 * done, n - done);
        voice.ring.commitRead(n, stepsBack());
        voice.mix.started = true;
        out += 2 * n;
        want -= n;
    }
    if (want > 0 && !endOfData && !voice.paused.load(std::memory_order_relaxed))
        underruns.fetch_add(1, std::memory_order_relaxed);
    // A fade that ran out of data still lands on its target, so a stop completes.
    if (want > 0 && voice.mix.rampLeft > 0) {
        const int skip = static_cast<int>(std::min<std::size_t>(want, static_cast<std::size_t>(voice.mix.rampLeft)));
        float step[4];
        StepTowards(voice.mix, skip, step);
        for (int k = 0; k < 4; ++k)
            voice.mix.gain[k] += step[k] * static_cast<float>(skip);
        voice.mix.rampLeft -= skip;
        if (voice.mix.rampLeft == 0)
            std::copy(voice.mix.target, voice.mix.target + 4, voice.mix.gain);
    }
}

} // namespace hwsound::detail
