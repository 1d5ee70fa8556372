#pragma once
// The mixing step shared by the outputs and renderOffline: every playing voice's ring,
// scaled by channel x group x master gain and its pan, added into one interleaved float
// stereo block, then limited. Runs on the mixer's thread: SDL's audio thread, the
// server stream's main loop thread (or a thread holding that loop's lock), or the
// renderOffline caller. No locks, no allocation, no I/O in mix or stepBack.
//
// With stepping back enabled (an output that keeps a long buffer on a sound server,
// see MixGraph.h) the mixer counts the frames it has mixed (position), keeps a
// snapshot of its state every snapshotFrames frames, and can mix again from any of
// them not older than the floor.

#include "MasterLimiter.h"
#include "MixGraph.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace hwsound::detail {

class Mixer {
public:
    static constexpr int maxGroups = 256;
    // Stepping back lands on a multiple of this (5.8 ms at 44.1 kHz).
    static constexpr unsigned snapshotFrames = 256;

    // Control thread, before any mix() call. `rampFrames`: volume changes and stops;
    // `fadeFrames`: pause and resume.
    void configure(Voice* voices, int voiceCount, GroupNode* groups, int rampFrames, int fadeFrames, int mixRate);
    // Control thread, before any mix() call: keep what stepping back `historyFrames`
    // needs. Throws std::bad_alloc.
    void enableStepBack(std::size_t historyFrames);
    bool stepsBack() const { return historyFrames_ > 0; }
    // Control thread, before any mix() call: a ring below this many readable frames
    // wakes the producer.
    void setRefillBelow(std::size_t frames) { refillBelow_ = frames; }

    // Mixer thread. Overwrites `out` with `frames` frames of the mix. Returns true when
    // the producer should run: a ring fell below the refill level, a voice finished, or
    // a paused voice has gone silent (so the output may stop).
    bool mix(float* out, unsigned frames);

    // Mixer thread. Frames mixed so far; the next mix() starts there.
    std::uint64_t position() const { return position_; }
    // Mixer thread. No step back will go before `position` (it has been played).
    void setFloor(std::uint64_t position);
    // Mixer thread. Mixes again from `position` (rounded up to a snapshot, and not
    // before the floor) with the state as it is now; returns where the next mix()
    // starts, which is position() when there is nothing to mix again.
    std::uint64_t stepBack(std::uint64_t position);
    // Mixer thread. How many of `want` frames every playing voice can supply now, so
    // that an output with time in hand waits for the producer instead of mixing a gap.
    std::size_t readyFrames(std::size_t want) const;
    // Mixer thread. The end of the last mixed frame that was not silence.
    std::uint64_t audibleUntil() const { return audibleUntil_; }
    // How many frames later a mixed frame comes out of mix(): the master limiter's
    // look-ahead. Constant once configured.
    int latencyFrames() const { return limiter_.latencyFrames(); }

    // Groups [0, count) may be in use; raised by the control side before it uses one.
    std::atomic<int> groupCount{1};

    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> frames{0};

private:
    // Both are all zero bytes when empty: see enableStepBack.
    struct VoiceSnapshot {
        std::uint32_t incarnation = 0;  // 0: no voice in the slot
        std::uint64_t readPosition = 0;
        VoiceMix mix;
    };
    struct Snapshot {
        bool taken = false;  // none yet
        std::uint64_t position = 0;
        int voices = 0;  // entries taken
        std::uint64_t audibleUntil = 0;
        MasterLimiter::State limiter;
    };
    struct FreeMemory {
        void operator()(void* memory) const { std::free(memory); }
    };

    bool mixBlock(float* out, unsigned frames);
    void mixVoice(Voice& voice, float* out, std::size_t frames);
    void finish(Voice& voice, std::uint64_t at, bool* wake);
    void retireFinished(bool* wake);
    void takeSnapshot();
    VoiceSnapshot* snapshotVoices(std::size_t index) { return voiceSnapshots_.get() + index * voiceCount_; }

    Voice* voices_ = nullptr;
    int voiceCount_ = 0;
    GroupNode* groups_ = nullptr;
    int rampFrames_ = 1;
    int fadeFrames_ = 1;
    std::size_t refillBelow_ = 0;
    std::unique_ptr<float[]> groupGain_;
    MasterLimiter limiter_;

    // Stepping back (mixer thread).
    std::size_t historyFrames_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t floor_ = 0;
    std::uint64_t audibleUntil_ = 0;
    int highWater_ = 0;  // slots [0, highWater_) have held a voice
    std::size_t snapshotCount_ = 0;
    std::unique_ptr<Snapshot[], FreeMemory> snapshots_;
    std::unique_ptr<VoiceSnapshot[], FreeMemory> voiceSnapshots_;
};

} // namespace hwsound::detail
