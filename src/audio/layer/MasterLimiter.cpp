#include "MasterLimiter.h"

#include <algorithm>
#include <cmath>

namespace hwsound::detail {

namespace {

// Long enough for the gain to move down smoothly before a peak, short enough that the
// delay goes unnoticed.
constexpr double lookaheadSeconds = 0.003;
// The gain holds for this long after the last frame that needed it: longer than half a
// cycle of the lowest audible tone (the time between the peaks of its magnitude), so a
// steady loud sound gets one steady gain (no ripple, no distortion).
constexpr double holdSeconds = 0.05;
// Then it returns to 1 at this rate: a brief peak does not duck the mix for long.
constexpr double releaseDecibelsPerSecond = 20.0;
// A loud frame that needs no more than this much less turning down than the gain
// already gives still holds it: a sampled tone's peaks differ a little from cycle to
// cycle, and letting each smaller one start a release would make the gain ripple.
constexpr float holdMargin = 1.0116f;  // 0.1 dB

// The held gains are summed as fixed point so the sum never drifts and a full window
// of gain 1 gives exactly 1.
constexpr double unity = 1 << 30;

} // namespace

void MasterLimiter::configure(int rate)
{
    rate = std::max(rate, 1);
    lookahead_ = std::clamp(static_cast<int>(std::lround(rate * lookaheadSeconds)), 1, maxLookaheadFrames);
    holdFrames_ = static_cast<std::int32_t>(std::lround(rate * holdSeconds));
    releaseStep_ = static_cast<float>(std::pow(10.0, releaseDecibelsPerSecond / 20.0 / rate));

    State& s = state_;
    s = State{};
    std::fill(s.ramp, s.ramp + lookahead_, static_cast<std::int32_t>(unity));
    s.rampSum = static_cast<std::int64_t>(lookahead_) << 30;
    s.held = 1.0f;
    s.gain = 1.0f;
}

void MasterLimiter::process(float* samples, std::size_t frames)
{
    State& s = state_;
    constexpr int ring = maxLookaheadFrames + 1;
    const std::uint32_t window = static_cast<std::uint32_t>(lookahead_);
    const double full = static_cast<double>(static_cast<std::int64_t>(lookahead_) << 30);

    for (std::size_t i = 0; i < frames; ++i) {
        float left = samples[2 * i];
        float right = samples[2 * i + 1];
        // A NaN or infinity from anywhere must not reach the device or the gain.
        if (!std::isfinite(left))
            left = 0.0f;
        if (!std::isfinite(right))
            right = 0.0f;
        const float peak = std::max(std::abs(left), std::abs(right));
        const float need = peak > ceiling ? ceiling / peak : 1.0f;

        // The least gain needed by the frames from the one leaving now to this one
        // (lookahead + 1 frames): a falling minimum, oldest first.
        const std::uint32_t frame = s.frame++;
        while (s.minCount > 0 && frame - s.minFrame[s.minFirst] > window) {
            s.minFirst = (s.minFirst + 1) % ring;
            --s.minCount;
        }
        while (s.minCount > 0 && s.minGain[(s.minFirst + s.minCount - 1) % ring] >= need)
            --s.minCount;
        const int last = (s.minFirst + s.minCount) % ring;
        s.minGain[last] = need;
        s.minFrame[last] = frame;
        ++s.minCount;
        const float least = s.minGain[s.minFirst];

        if (least <= s.held) {
            s.held = least;
            s.holdLeft = holdFrames_;
        } else if (least < 1.0f && least <= s.held * holdMargin) {
            s.holdLeft = holdFrames_;
        } else if (s.holdLeft > 0) {
            --s.holdLeft;
        } else {
            s.held = std::min({least, s.held * releaseStep_, 1.0f});
        }

        // The gain applied is the mean of the held gain over the last lookahead frames.
        // Each of them is at most what the leaving frame needs (that frame was in each
        // one's window), so the mean is too, and a fall in the held gain becomes a
        // straight ramp that is complete when the frame that caused it leaves.
        const std::int32_t fixed = static_cast<std::int32_t>(s.held * static_cast<float>(unity));
        s.rampSum += fixed - s.ramp[s.slot];
        s.ramp[s.slot] = fixed;
        const float gain = static_cast<float>(static_cast<double>(s.rampSum) / full);

        float& delayedLeft = s.delay[2 * s.slot];
        float& delayedRight = s.delay[2 * s.slot + 1];
        float outLeft = delayedLeft, outRight = delayedRight;
        delayedLeft = left;
        delayedRight = right;
        s.slot = s.slot + 1 == lookahead_ ? 0 : s.slot + 1;

        if (gain != 1.0f) {
            outLeft *= gain;
            outRight *= gain;
        }
        // Rounding of the gain and the product can land a step above the ceiling;
        // anything within it is left as it is.
        samples[2 * i] = std::clamp(outLeft, -ceiling, ceiling);
        samples[2 * i + 1] = std::clamp(outRight, -ceiling, ceiling);
        s.gain = gain;
    }
}

} // namespace hwsound::detail
