#pragma once
// The mixing step shared by the device callback and renderOffline: every playing
// voice's ring, scaled by channel x group x master gain and its pan, added into one
// interleaved float stereo block. Runs on the audio thread (or the renderOffline
// caller): no locks, no allocation, no I/O.

#include "MasterLimiter.h"
#include "MixGraph.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace hwsound::detail {

class Mixer {
public:
    static constexpr int maxGroups = 256;

    // Control thread, before any mix() call.
    void configure(Voice* voices, int voiceCount, GroupNode* groups, int rampFrames, int mixRate);

    // Audio thread. Overwrites `out` with `frames` frames of the mix. Returns true when
    // the producer should run: a ring fell below half, a voice finished, or a paused
    // voice has gone silent (so the device may be paused).
    bool mix(float* out, unsigned frames);

    // How many frames later a mixed frame comes out of mix(): the master limiter's
    // look-ahead. Constant once configured.
    int latencyFrames() const { return limiter_.latencyFrames(); }

    // Groups [0, count) may be in use; raised by the control side before it uses one.
    std::atomic<int> groupCount{1};

    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> frames{0};

private:
    void mixVoice(Voice& voice, float* out, std::size_t frames);

    Voice* voices_ = nullptr;
    int voiceCount_ = 0;
    GroupNode* groups_ = nullptr;
    int rampFrames_ = 1;
    std::unique_ptr<float[]> groupGain_;
    MasterLimiter limiter_;
};

} // namespace hwsound::detail
