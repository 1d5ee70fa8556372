#pragma once
// The last step of the mix: a look-ahead peak limiter on the master output.
//
// The output is the input delayed by latencyFrames() (about 3 ms). Whenever a frame
// louder than the ceiling (a little below full scale) enters, the gain shared by both
// sides starts down at once and falls in a straight line, over the delay, to exactly
// what that frame needs by the time it leaves; so no sample leaves beyond the ceiling
// and none is squared off. The gain then holds, so a steady loud sound keeps one
// steady gain (no ripple), and returns to 1 smoothly at a fixed rate in decibels.
// Below the ceiling nothing changes: every sample passes bit for bit, only delayed.
// NaN and infinite samples become silence before they can reach the gain.
//
// Threads: configure() on the control thread before mixing; the rest on the audio
// thread (or the renderOffline caller). process(), save() and restore() take no lock,
// allocate nothing and never block.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace hwsound::detail {

class MasterLimiter {
public:
    // The longest look-ahead at any rate (frames); above ~85 kHz the delay is cut to it.
    static constexpr int maxLookaheadFrames = 256;

    // Everything process() changes, and nothing else: a plain value, so a mixer can keep
    // an array of them and mix again from an earlier frame. Only valid for a limiter
    // configured at the rate it was saved from.
    struct State {
        float delay[2 * maxLookaheadFrames];        // the last latency frames, interleaved
        std::int32_t ramp[maxLookaheadFrames];      // the held gain of the last latency frames, x 2^30
        float minGain[maxLookaheadFrames + 1];      // the window's candidates for its least
                                                    // needed gain, rising (a ring)
        std::uint32_t minFrame[maxLookaheadFrames + 1]; // the frame each candidate came in
        std::int64_t rampSum;
        std::uint32_t frame;   // frames taken in, modulo 2^32
        std::int32_t slot;     // where the next frame goes in delay and ramp
        std::int32_t minFirst;
        std::int32_t minCount;
        std::int32_t holdLeft; // frames until the gain may rise again
        float held;            // the gain before smoothing
        float gain;            // the gain applied to the last frame out
    };

    MasterLimiter() { configure(44100); }

    // Control thread. `rate` is the mix rate in Hz; sets the delay, hold and release, and
    // starts from silence at gain 1.
    void configure(int rate);

    // Audio thread. Limits `frames` interleaved stereo frames in place: what comes out is
    // what went in latencyFrames() earlier, turned down where needed.
    void process(float* samples, std::size_t frames);

    // The delay process() adds, in frames; constant for a configured rate.
    int latencyFrames() const { return lookahead_; }
    // The gain applied to the last frame (1 when not limiting).
    float gain() const { return state_.gain; }

    // Audio thread: copies the state out or back. Processing the same input after
    // restore() gives the same output, bit for bit.
    void save(State& state) const { state = state_; }
    void restore(const State& state) { state_ = state; }

    // The highest magnitude any output sample may have: -0.3 dBFS, which leaves room for
    // a device's or resampler's small overshoot after us.
    static constexpr float ceiling = 0.96605088f;

private:
    int lookahead_ = 1;
    std::int32_t holdFrames_ = 0;
    float releaseStep_ = 1.0f;  // the held gain's factor a frame while it returns to 1
    State state_{};
};

static_assert(std::is_trivially_copyable_v<MasterLimiter::State>, "snapshots are copied as plain bytes");

} // namespace hwsound::detail
