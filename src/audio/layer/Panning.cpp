#include "Panning.h"

#include <cmath>
#include <numbers>

namespace hwsound::detail {

namespace {

// Equal-power gains (left, right) for a direction; sin folds a source behind the
// listener onto the front, which two speakers cannot tell apart.
void EqualPower(float azimuth, float* left, float* right)
{
    const float p = std::sin(azimuth);
    const float theta = (p + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    *left = std::cos(theta);
    *right = std::sin(theta);
}

} // namespace

PanGains ComputePan(bool is3D, bool mono, const Vector& position, float spread)
{
    if (!is3D)
        return mono ? PanGains{1.0f, 0.0f, 1.0f, 0.0f} : PanGains{1.0f, 0.0f, 0.0f, 1.0f};
    const Vector& p = position;
    const float distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const float azimuth = distance > 1e-6f ? std::atan2(p.x, p.z) : 0.0f;
    const float attenuation = distance <= 1.0f ? 1.0f : 1.0f / distance;
    if (mono) {
        float l = 0.0f, r = 0.0f;
        EqualPower(azimuth, &l, &r);
        return PanGains{l * attenuation, 0.0f, r * attenuation, 0.0f};
    }
    const float half = spread * std::numbers::pi_v<float> / 360.0f;
    float ll = 0.0f, lr = 0.0f, rl = 0.0f, rr = 0.0f;
    EqualPower(azimuth - half, &ll, &lr);  // where the left channel goes
    EqualPower(azimuth + half, &rl, &rr);  // where the right channel goes
    return PanGains{ll * attenuation, rl * attenuation, lr * attenuation, rr * attenuation};
}

} // namespace hwsound::detail
