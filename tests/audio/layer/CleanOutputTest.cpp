// What leaves the mixer is clean: the master limiter passes anything within full
// scale bit for bit, keeps loud sums within +/-1 without squaring them off, and
// nothing a file holds (NaN, infinities) reaches the output.

#include "LayerFixtures.h"

#include "MasterLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

using namespace layertest;
using hwsound::detail::MasterLimiter;

namespace {

constexpr int rate = 44100;

std::vector<float> Limited(std::vector<float> samples)
{
    MasterLimiter limiter;
    limiter.configure(rate);
    limiter.process(samples.data(), samples.size() / 2);
    return samples;
}

double Peak(const std::vector<float>& samples, std::size_t from = 0)
{
    double peak = 0.0;
    for (std::size_t i = from; i < samples.size(); ++i)
        peak = std::max(peak, static_cast<double>(std::abs(samples[i])));
    return peak;
}

// Correlation of `a` with `b` over [from, end): 1 for the same shape at any scale.
double ShapeMatch(const std::vector<float>& a, const std::vector<float>& b, std::size_t from)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = from; i < a.size(); ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

TEST(MasterLimiterTest, AnythingWithinFullScalePassesBitForBit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-1.0f, 1.0f);
    std::vector<float> in(2 * 48000);
    for (float& s : in)
        s = level(random);
    // The extremes and the smallest values are within full scale too.
    in[10] = 1.0f, in[11] = -1.0f, in[12] = std::numeric_limits<float>::denorm_min(), in[13] = -0.0f;
    const std::vector<float> out = Limited(in);
    ASSERT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
}

TEST(MasterLimiterTest, LevelsInAndOut)
{
    struct Case {
        const char* name;
        float level;        // a 100 Hz sine of this peak, one second
        double expectPeak;  // the output's peak over the last half second
    };
    const Case cases[] = {
        {"quiet", 0.25f, 0.25},
        {"just within", 1.0f, 1.0},
        {"twice full scale", 2.0f, 1.0},
        {"sixteen streams", 16.0f, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> in(2 * rate);
        for (int f = 0; f < rate; ++f)
            in[2 * f] = in[2 * f + 1] = c.level * static_cast<float>(std::sin(2 * std::numbers::pi * 100 * f / rate));
        const std::vector<float> out = Limited(in);
        EXPECT_LE(Peak(out), 1.0);
        EXPECT_NEAR(Peak(out, in.size() / 2), c.expectPeak, 0.01);
        // A hard clip of a loud sine is nearly square; a limiter keeps the sine.
        EXPECT_GT(ShapeMatch(in, out, in.size() / 2), 0.999);
    }
}

TEST(MasterLimiterTest, ALoudPeakIsLetGoOfAndQuietSoundReturnsExactly)
{
    std::vector<float> in(2 * rate * 3, 0.5f);
    in[100] = in[101] = 8.0f;
    const std::vector<float> out = Limited(in);
    EXPECT_FLOAT_EQ(out[100], 1.0f);
    EXPECT_LT(out[102], 0.5f) << "the gain recovers over time, not at once";
    // Well after the release the samples are the input's again, exactly.
    EXPECT_EQ(out[out.size() - 2], 0.5f);
}

TEST(MasterLimiterTest, NotANumberAndInfinitiesBecomeSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> out = Limited({nan, 0.5f, inf, -inf, 0.25f, 0.25f});
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[4], 0.25f) << "a bad sample does not duck what follows";
}

TEST(CleanOutputTest, SixteenFullScaleStreamsStayWithinFullScaleAsASine)
{
    TempDir dir;
    const auto path = dir.path("full.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, rate, 2, rate, Sine(220, rate, 1.0f)));
    OfflineSystem system(32, 512);
    std::vector<hwsound::Sound> sounds;
    for (int i = 0; i < 16; ++i) {
        sounds.push_back(system.open(path));
        system.play(sounds.back());
    }
    const std::vector<float> out = system.render(rate);
    EXPECT_LE(Peak(out), 1.0);
    EXPECT_GT(Peak(out, out.size() / 2), 0.99);
    std::vector<float> sine(out.size());
    for (std::size_t f = 0; f < sine.size() / 2; ++f)
        sine[2 * f] = sine[2 * f + 1] = static_cast<float>(std::sin(2 * std::numbers::pi * 220 * f / rate));
    EXPECT_GT(ShapeMatch(sine, out, out.size() / 2), 0.999);
}

TEST(CleanOutputTest, NotANumberAndInfinitiesInAFileAreSilenceFromTheDecoder)
{
    TempDir dir;
    const auto path = dir.path("bad values.wav");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Every third frame is bad; the rest hold a steady 0.5.
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, rate, 2, 3000, [&](long f, int c) {
        if (f % 3 == 1)
            return c == 0 ? nan : inf;
        if (f % 3 == 2)
            return c == 0 ? -inf : 1e30f;
        return 0.5f;
    }));
    OfflineSystem system;
    hwsound::Sound sound = system.open(path);
    hwsound::Channel channel = system.play(sound);
    // Quiet enough that the limiter leaves the clean frames alone.
    ASSERT_EQ(channel.setVolume(0.01f), hwsound::OK);
    const std::vector<float> out = system.render(6000);
    for (std::size_t f = 600; f < out.size() / 2; ++f) {
        ASSERT_TRUE(std::isfinite(out[2 * f]) && std::isfinite(out[2 * f + 1])) << "frame " << f;
        ASSERT_LE(std::abs(out[2 * f + 1]), 1.0f) << "frame " << f;
    }
    // A steady mix of 0.5 and zeros: NaN and infinities were made silence, not noise.
    // The huge finite value is held at the decoder's bound, so only the left side is
    // checked for exact silence.
    std::size_t zeros = 0;
    for (std::size_t f = 600; f < 3600; ++f)
        zeros += out[2 * f] == 0.0f ? 1 : 0;
    EXPECT_EQ(zeros, 2000u);
}
