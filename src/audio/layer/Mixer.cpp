#include "Mixer.h"

#include <algorithm>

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

} // namespace

void Mixer::configure(Voice* voices, int voiceCount, GroupNode* groups, int rampFrames, int mixRate)
{
    limiter_.configure(mixRate);
    voices_ = voices;
    voiceCount_ = voiceCount;
    groups_ = groups;
    rampFrames_ = std::max(1, rampFrames);
    groupGain_ = std::make_unique<float[]>(maxGroups);
}

bool Mixer::mix(float* out, unsigned frameCount)
{
    std::fill(out, out + 2 * static_cast<std::size_t>(frameCount), 0.0f);

    // Each group's gain with all its ancestors', once per block. The depth limit keeps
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

    bool wake = false;
    for (int i = 0; i < voiceCount_; ++i) {
        Voice& voice = voices_[i];
        const int phase = voice.phase.load(std::memory_order_acquire);
        if (phase != Active && phase != Stopping)
            continue;
        const bool paused = voice.paused.load(std::memory_order_relaxed);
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

        if (!voice.started) {
            // Nothing heard yet: begin exactly at the target, no fade-in.
            std::copy(target, target + 4, voice.gain);
            std::copy(target, target + 4, voice.target);
            voice.rampLeft = 0;
        } else if (!std::equal(target, target + 4, voice.target)) {
            std::copy(target, target + 4, voice.target);
            voice.rampLeft = rampFrames_;
        }

        if ((paused || stopping) && voice.rampLeft == 0 && AllZero(voice.gain)) {
            if (stopping) {
                voice.phase.store(Done, std::memory_order_release);
                wake = true;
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
                                        ? std::min<std::size_t>(frameCount, static_cast<std::size_t>(voice.rampLeft))
                                        : frameCount;
        mixVoice(voice, out, reading);

        const bool ended = voice.endOfData.load(std::memory_order_acquire) && voice.ring.readable() == 0;
        if (ended || (stopping && voice.rampLeft == 0)) {
            voice.phase.store(Done, std::memory_order_release);
            wake = true;
        } else if (!voice.endOfData.load(std::memory_order_relaxed) &&
                   voice.ring.readable() < voice.ring.capacity() / 2) {
            wake = true;
        }
    }

    // Many loud channels together must neither wrap in the device's integer format nor
    // be squared off by a hard clip.
    limiter_.process(out, frameCount);

    blocks.fetch_add(1, std::memory_order_relaxed);
    frames.fetch_add(frameCount, std::memory_order_relaxed);
    return wake;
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
        if (voice.rampLeft > 0) {
            const std::size_t r = std::min<std::size_t>(n, static_cast<std::size_t>(voice.rampLeft));
            float step[4];
            for (int k = 0; k < 4; ++k)
                step[k] = (voice.target[k] - voice.gain[k]) / static_cast<float>(voice.rampLeft);
            AddRamp(src, channels, voice.gain, step, out, r);
            voice.rampLeft -= static_cast<int>(r);
            if (voice.rampLeft == 0)
                std::copy(voice.target, voice.target + 4, voice.gain);
            done = r;
        }
        if (done < n)
            AddSteady(src + done * channels, channels, voice.gain, out + 2 * done, n - done);
        voice.ring.commitRead(n);
        voice.started = true;
        out += 2 * n;
        want -= n;
    }
    if (want > 0 && !endOfData && !voice.paused.load(std::memory_order_relaxed))
        underruns.fetch_add(1, std::memory_order_relaxed);
    // A fade that ran out of data still lands on its target, so a stop completes.
    if (want > 0 && voice.rampLeft > 0) {
        const int skip = static_cast<int>(std::min<std::size_t>(want, static_cast<std::size_t>(voice.rampLeft)));
        voice.rampLeft -= skip;
        if (voice.rampLeft == 0)
            std::copy(voice.target, voice.target + 4, voice.gain);
    }
}

} // namespace hwsound::detail
