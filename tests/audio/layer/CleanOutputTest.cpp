// What leaves the mixer is clean: the master limiter passes anything within its
// ceiling bit for bit (only delayed), keeps loud sums within the ceiling with a smooth
// gain instead of squaring them off, can be rewound exactly, and nothing a file holds
// (NaN, infinities) reaches the output.

#include "LayerFixtures.h"

#include "MasterLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>

using namespace layertest;
using hwsound::detail::MasterLimiter;

namespace {

constexpr int rate = 44100;
constexpr float ceiling = MasterLimiter::ceiling;

// Runs `samples` through `limiter` in uneven blocks, as devices and renders split them.
void Process(MasterLimiter& limiter, float* samples, std::size_t frames)
{
    const std::size_t blocks[] = {1, 7, 512, 333, 4096};
    for (std::size_t at = 0, k = 0; at < frames; ++k) {
        const std::size_t n = std::min(blocks[k % std::size(blocks)], frames - at);
        limiter.process(samples + 2 * at, n);
        at += n;
    }
}

// The limiter's output for `samples`, flushed with silence and moved back by the
// delay, so that out[i] is what became of in[i].
std::vector<float> Limited(std::vector<float> samples, int mixRate = rate)
{
    MasterLimiter limiter;
    limiter.configure(mixRate);
    const std::size_t lag = static_cast<std::size_t>(limiter.latencyFrames());
    samples.resize(samples.size() + 2 * lag, 0.0f);
    Process(limiter, samples.data(), samples.size() / 2);
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(2 * lag));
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

// The longest run of consecutive samples of one side at one and the same magnitude
// near the ceiling: what a hard clip, or a gain that jumps to fit each sample, leaves.
std::size_t LongestFlatTop(const std::vector<float>& out)
{
    std::size_t longest = 0;
    for (std::size_t side = 0; side < 2; ++side) {
        std::size_t run = 0;
        float previous = -1.0f;
        for (std::size_t i = side; i < out.size(); i += 2) {
            const float magnitude = std::abs(out[i]);
            run = magnitude >= 0.9f * ceiling && magnitude == previous ? run + 1 : 1;
            previous = magnitude;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// Sixteen streams at full scale summed, `seconds` long: sines of assorted pitches and
// phases, white noise, or one sine sixteen times over.
enum class Loud { Sines, Noise, SameSine };
std::vector<float> SixteenStreams(Loud kind, int mixRate, double seconds)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<float> sum(2 * static_cast<std::size_t>(seconds * mixRate), 0.0f);
    for (int stream = 0; stream < 16; ++stream) {
        const double pitch = kind == Loud::SameSine ? 220.0 : 55.0 * std::pow(2.0, stream / 3.0);
        const double phase = kind == Loud::SameSine ? 0.0 : std::numbers::pi * unit(random);
        for (std::size_t i = 0; i < sum.size(); ++i) {
            const double t = static_cast<double>(i / 2) / mixRate;
            sum[i] += static_cast<float>(kind == Loud::Noise ? unit(random)
                                                             : std::sin(2 * std::numbers::pi * pitch * t + phase));
        }
    }
    return sum;
}

} // namespace

TEST(MasterLimiterTest, WithinTheCeilingTheOutputIsTheInputDelayed)
{
    struct Case {
        int rate;
        int latency;  // about 3 ms, never more than the compiled-in room
    };
    for (const Case c : {Case{8000, 24}, Case{44100, 132}, Case{48000, 144}, Case{192000, 256}}) {
        SCOPED_TRACE(c.rate);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> level(-ceiling, ceiling);
        std::vector<float> in(2 * static_cast<std::size_t>(c.rate));
        for (float& s : in)
            s = level(random);
        // The extremes and the smallest values are within the ceiling too.
        in[10] = ceiling, in[11] = -ceiling, in[12] = std::numeric_limits<float>::denorm_min(), in[13] = -0.0f;

        MasterLimiter limiter;
        limiter.configure(c.rate);
        ASSERT_EQ(limiter.latencyFrames(), c.latency);
        std::vector<float> out = in;
        out.resize(in.size() + 2 * static_cast<std::size_t>(c.latency), 0.5f);
        Process(limiter, out.data(), out.size() / 2);
        // Silence first (the limiter starts empty), then the input bit for bit.
        for (int i = 0; i < 2 * c.latency; ++i)
            ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
        ASSERT_EQ(std::memcmp(in.data(), out.data() + 2 * c.latency, in.size() * sizeof(float)), 0);
        EXPECT_EQ(limiter.gain(), 1.0f);
    }
}

TEST(MasterLimiterTest, ALoudSteadyToneGetsOneSteadyGain)
{
    struct Case {
        const char* name;
        float level;        // a 100 Hz sine of this peak, one second
        double expectPeak;  // the output's peak over the last half second
    };
    const Case cases[] = {
        {"quiet", 0.25f, 0.25},
        {"at the ceiling", ceiling, ceiling},
        {"full scale", 1.0f, ceiling},
        {"twice full scale", 2.0f, ceiling},
        {"sixteen streams", 16.0f, ceiling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> in(2 * rate);
        for (int f = 0; f < rate; ++f)
            in[2 * f] = in[2 * f + 1] = c.level * static_cast<float>(std::sin(2 * std::numbers::pi * 100 * f / rate));
        const std::vector<float> out = Limited(in);
        EXPECT_LE(Peak(out), ceiling);
        EXPECT_NEAR(Peak(out, in.size() / 2), c.expectPeak, 1e-4);
        // Once settled, every sample is turned down by the same factor: no ripple, and
        // the sine keeps its shape (a hard clip of a loud sine is nearly square).
        double low = 2.0, high = 0.0;
        for (std::size_t i = in.size() / 2; i < in.size(); ++i) {
            if (std::abs(in[i]) > 0.1f * c.level) {
                low = std::min(low, static_cast<double>(out[i]) / in[i]);
                high = std::max(high, static_cast<double>(out[i]) / in[i]);
            }
        }
        EXPECT_LT(high - low, 1e-6 * high) << "gain from " << low << " to " << high;
    }
}

struct LoudCase {
    const char* name;
    Loud kind;
    int rate;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LoudCase& c, std::ostream* os) { *os << c.name; }

class ManyLoudStreamsTest : public testing::TestWithParam<LoudCase> {};

TEST_P(ManyLoudStreamsTest, NoSamplePassesTheCeilingAndNoPeakIsFlattened)
{
    const LoudCase& c = GetParam();
    const std::vector<float> in = SixteenStreams(c.kind, c.rate, 2.0);
    ASSERT_GT(Peak(in), 4.0);
    const std::vector<float> out = Limited(in, c.rate);
    EXPECT_LE(Peak(out), ceiling);
    EXPECT_GT(Peak(out, out.size() / 2), 0.9 * ceiling) << "limited, not silenced";
    EXPECT_LT(LongestFlatTop(out), 3u);
    EXPECT_GT(ShapeMatch(in, out, 0), 0.95) << "the gain moves slowly against the sound";
}

INSTANTIATE_TEST_SUITE_P(Sums, ManyLoudStreamsTest,
                         testing::Values(LoudCase{"sines", Loud::Sines, 44100},
                                         LoudCase{"noise", Loud::Noise, 44100},
                                         LoudCase{"one_sine_sixteen_times", Loud::SameSine, 44100},
                                         LoudCase{"sines_at_8kHz", Loud::Sines, 8000},
                                         LoudCase{"noise_at_192kHz", Loud::Noise, 192000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MasterLimiterTest, TheGainEasesDownBeforeAPeakHoldsAndEasesBack)
{
    // A steady 0.5 with one frame at 8: the gain must reach 1/8 of the ceiling's worth
    // just as that frame leaves, without a step, and afterwards return to exactly 1.
    const std::size_t peakAt = 10000, frames = 3 * rate;
    std::vector<float> in(2 * frames, 0.5f);
    in[2 * peakAt] = in[2 * peakAt + 1] = 8.0f;
    MasterLimiter limiter;
    limiter.configure(rate);
    const std::size_t lag = static_cast<std::size_t>(limiter.latencyFrames());
    std::vector<float> out = in;
    std::vector<float> gains(frames);  // the gain applied to input frame f (frames < lag unused)
    for (std::size_t f = 0; f < frames; ++f) {
        limiter.process(out.data() + 2 * f, 1);
        if (f >= lag)
            gains[f - lag] = limiter.gain();
    }
    const float need = ceiling / 8.0f;
    EXPECT_NEAR(out[2 * (peakAt + lag)], ceiling, 1e-6);
    // The gain itself fits the peak: the output is not merely held at the ceiling.
    EXPECT_NEAR(gains[peakAt], need, 1e-6);

    // Down in even steps over the delay: none larger than a straight ramp's.
    const float largestStep = (1.0f - need) / static_cast<float>(lag) * 1.001f;
    EXPECT_EQ(gains[peakAt - lag - 1], 1.0f) << "the gain moves no earlier than it must";
    EXPECT_LT(gains[peakAt - lag], 1.0f);
    for (std::size_t f = 1; f < frames - lag; ++f)
        ASSERT_LE(std::abs(gains[f] - gains[f - 1]), largestStep) << "frame " << f;
    // Held for longer than half a cycle of the lowest audible tone.
    for (std::size_t f = peakAt; f < peakAt + rate / 40; ++f)
        ASSERT_EQ(gains[f], gains[peakAt]) << "frame " << f;
    // Then it only rises, until it is 1 again and the input passes bit for bit.
    std::size_t back = peakAt;
    for (std::size_t f = peakAt + 1; f < frames - lag; ++f) {
        ASSERT_GE(gains[f], gains[f - 1]) << "frame " << f;
        if (gains[f] < 1.0f)
            back = f + 1;
    }
    EXPECT_GT(back, peakAt + rate / 20) << "a peak ducks the mix for a moment, not a frame";
    ASSERT_LT(back, frames - lag - rate / 2) << "the gain never came back";
    for (std::size_t i = 2 * (back + lag); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.5f) << "frame " << i / 2 - lag;
}

TEST(MasterLimiterTest, RestoringAStateMixesTheSameAgain)
{
    const std::vector<float> loud = SixteenStreams(Loud::Sines, rate, 3.0);
    const std::size_t first = rate / 2, again = 2 * rate;  // long enough to hold and release
    std::vector<float> in(loud.begin(), loud.begin() + 2 * (first + again));
    // The loud part ends while being limited; quiet sound follows and is let go of.
    for (std::size_t i = 2 * (first + 1000); i < in.size(); ++i)
        in[i] *= 0.05f;

    MasterLimiter limiter;
    limiter.configure(rate);
    std::vector<float> head(in.begin(), in.begin() + 2 * first);
    Process(limiter, head.data(), first);
    ASSERT_LT(limiter.gain(), 0.5f) << "saved while limiting";
    std::vector<MasterLimiter::State> snapshots(2);
    limiter.save(snapshots[1]);

    const std::vector<float> tail(in.begin() + 2 * first, in.end());
    std::vector<float> once = tail;
    Process(limiter, once.data(), again);
    ASSERT_EQ(limiter.gain(), 1.0f) << "the gain came back within the rewound stretch";

    std::vector<float> twice = tail;
    limiter.restore(snapshots[1]);
    limiter.process(twice.data(), again);  // other block sizes than the first time
    EXPECT_EQ(std::memcmp(once.data(), twice.data(), once.size() * sizeof(float)), 0);

    // A state moves to another limiter at the same rate, too.
    MasterLimiter other;
    other.configure(rate);
    other.restore(snapshots[1]);
    std::vector<float> elsewhere = tail;
    Process(other, elsewhere.data(), again);
    EXPECT_EQ(std::memcmp(once.data(), elsewhere.data(), once.size() * sizeof(float)), 0);
}

TEST(MasterLimiterTest, NotANumberAndInfinitiesBecomeSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float around;  // the level of the frames around the bad ones
    };
    for (const Case c : {Case{"in quiet sound", 0.25f}, Case{"in loud sound", 4.0f}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> in(2 * 2 * rate, c.around);
        const std::size_t bad = 5000;
        in[2 * bad] = nan, in[2 * bad + 2] = inf, in[2 * bad + 3] = -inf, in[2 * bad + 5] = -nan;
        // Then quiet, which must come back exactly once the loud part is let go of.
        std::fill(in.begin() + 2 * (bad + 100), in.end(), 0.25f);
        const std::vector<float> out = Limited(in);
        for (const std::size_t i : {2 * bad, 2 * bad + 2, 2 * bad + 3, 2 * bad + 5})
            EXPECT_EQ(out[i], 0.0f) << i;
        EXPECT_TRUE(std::isfinite(out[2 * bad + 1]) && std::abs(out[2 * bad + 1]) <= ceiling);
        EXPECT_GT(out[2 * bad + 1], 0.0f) << "the good side of a bad frame still plays";
        EXPECT_EQ(out[out.size() - 3], 0.25f) << "a bad sample does not stick in the gain";
    }
    // A bad sample alone does not duck what follows.
    const std::vector<float> out = Limited({nan, 0.5f, inf, -inf, 0.25f, 0.25f});
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.5f, 0.0f, 0.0f, 0.25f, 0.25f}));
}

TEST(CleanOutputTest, SixteenFullScaleStreamsStayWithinTheCeilingAsASine)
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
    EXPECT_LE(Peak(out), ceiling);
    EXPECT_GT(Peak(out, out.size() / 2), 0.99 * ceiling);
    EXPECT_LT(LongestFlatTop(out), 3u);
    // The sine the sources hold, heard after the mix's delay.
    const std::size_t lag = system.latency();
    std::vector<float> sine(out.size());
    for (std::size_t f = lag; f < sine.size() / 2; ++f)
        sine[2 * f] = sine[2 * f + 1] = static_cast<float>(std::sin(2 * std::numbers::pi * 220 * (f - lag) / rate));
    EXPECT_GT(ShapeMatch(sine, out, out.size() / 2), 0.999999);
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
