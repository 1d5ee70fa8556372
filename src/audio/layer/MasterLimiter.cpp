#include "MasterLimiter.h"

#include <algorithm>
#include <cmath>

namespace hwsound::detail {

namespace {

// The gain holds for this long after a peak, longer than one cycle of the lowest tone
// worth hearing, so a steady loud sound gets one steady gain (no ripple, no distortion).
constexpr double holdSeconds = 0.06;
// Then it returns to 1 at this rate: a brief peak does not duck the mix for long.
constexpr double releaseDecibelsPerSecond = 20.0;

} // namespace

void MasterLimiter::configure(int rate)
{
    rate = std::max(rate, 1);
    holdFrames_ = static_cast<long>(holdSeconds * rate);
    releaseStep_ = static_cast<float>(std::pow(10.0, releaseDecibelsPerSecond / 20.0 / rate));
    gain_ = 1.0f;
    holdLeft_ = 0;
}

void MasterLimiter::process(float* samples, std::size_t frames)
{
    std::size_t i = 0;
    if (gain_ == 1.0f) {
        // The common case: nothing over full scale and nothing to recover from.
        for (; i < frames; ++i) {
            const float left = samples[2 * i], right = samples[2 * i + 1];
            if (!(std::abs(left) <= 1.0f && std::abs(right) <= 1.0f))
                break;
        }
        if (i == frames)
            return;
    }
    for (; i < frames; ++i) {
        float& left = samples[2 * i];
        float& right = samples[2 * i + 1];
        // A NaN or infinity from anywhere must not reach the device or stick in the gain.
        if (!std::isfinite(left))
            left = 0.0f;
        if (!std::isfinite(right))
            right = 0.0f;
        if (holdLeft_ > 0)
            --holdLeft_;
        else if (gain_ < 1.0f)
            gain_ = std::min(1.0f, gain_ * releaseStep_);
        const float peak = std::max(std::abs(left), std::abs(right));
        if (peak * gain_ > 1.0f) {
            gain_ = 1.0f / peak;  // instant attack: this frame already fits
            holdLeft_ = holdFrames_;
        }
        if (gain_ != 1.0f) {
            left *= gain_;
            right *= gain_;
        }
        // Rounding of 1/peak times peak can land one step above 1.
        left = std::clamp(left, -1.0f, 1.0f);
        right = std::clamp(right, -1.0f, 1.0f);
    }
}

} // namespace hwsound::detail
