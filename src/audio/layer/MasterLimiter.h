#pragma once
// The last step of the mix: a peak limiter on the master output. Below full scale it
// does nothing at all (every sample passes bit for bit); a louder sum is turned down at
// once by one gain shared by both sides, so no sample leaves beyond +/-1, and the gain
// then holds and returns to 1 slowly, so loud mixes keep their wave shape instead
// of being squared off. Audio thread (or the renderOffline caller): no locks, no
// allocation.

#include <cstddef>

namespace hwsound::detail {

class MasterLimiter {
public:
    // `rate` is the mix rate in Hz; sets the release time.
    void configure(int rate);

    // Limits `frames` interleaved stereo frames in place. NaN and infinite samples become silence.
    void process(float* samples, std::size_t frames);

    // Everything process() carries from one call to the next, so that mixing the same
    // input again after restore gives the same output.
    struct State {
        float gain = 1.0f;
        long holdLeft = 0;
    };
    void save(State& state) const { state = {gain_, holdLeft_}; }
    void restore(const State& state)
    {
        gain_ = state.gain;
        holdLeft_ = state.holdLeft;
    }

    // The gain applied to the last frame (1 when not limiting).
    float gain() const { return gain_; }

private:
    float gain_ = 1.0f;
    float releaseStep_ = 1.0f;  // the gain's factor a frame while it returns to 1
    long holdFrames_ = 0;
    long holdLeft_ = 0;         // frames until the gain may rise again
};

} // namespace hwsound::detail
