// What the offline mix sounds like: loops, gains, pause, 3D placement, sentences and
// resampling, measured on rendered samples.

#include "LayerFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>

using namespace layertest;
using hwsound::OK;

namespace {

// The rendered left/right of frame i.
float L(const std::vector<float>& mix, std::size_t i) { return mix[2 * i]; }
float R(const std::vector<float>& mix, std::size_t i) { return mix[2 * i + 1]; }

// Counts the entries of the process's descriptor folder. The total includes "." and ".." and the
// descriptor opendir itself uses, so compare two calls and never read one as an absolute number.
// It is 0 when the folder cannot be opened.
int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// Zero crossings (rising) per second of the left channel.
double Frequency(const std::vector<float>& mix, std::size_t from, std::size_t frames, int rate)
{
    // Starts one frame in because each test looks back at the previous frame. A 1 kHz tone over
    // 44100 frames at 44100 Hz gives about 1000 rising crossings, so one crossing more or less
    // moves the result by 1 Hz.
    int rising = 0;
    for (std::size_t i = from + 1; i < from + frames; ++i)
        rising += L(mix, i - 1) < 0.0f && L(mix, i) >= 0.0f ? 1 : 0;
    return rising * static_cast<double>(rate) / static_cast<double>(frames);
}

} // namespace

// ---- loops ---------------------------------------------------------------------

struct LoopCase {
    const char* name;
    Kind kind;
    int channels;
    bool exact;  // PCM must match to the bit; lossy files match their own decode
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

// The parameterised tests register as Kinds/LoopTest, so the plain TESTs further down can share
// the name LoopTest without mixing fixtures in one suite.
class LoopTest : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopTest, LoopedStreamEqualsTheFileRepeated)
{
    const LoopCase& c = GetParam();
    TempDir dir;
    const auto path = dir.path(std::string("tone.") + (c.kind == Kind::Ogg ? "ogg" : c.kind == Kind::Mp3 ? "mp3" : "wav"));
    // 441 Hz at 44.1 kHz: 100 frames a period, 4410 frames are 44 whole periods.
    ASSERT_TRUE(WriteSound(path, c.kind, 44100, c.channels, 4410, [](long f, int ch) {
        // The right channel is inverted and quieter, so swapped or merged channels cannot pass for
        // correct ones.
        return static_cast<float>((ch == 0 ? 0.5 : -0.3) * std::sin(2.0 * 3.14159265358979 * f / 100.0));
    }));
    int channels = 0;
    const std::vector<float> decoded = DecodeAll(path, &channels);
    // The loop length is taken from the decode, not from the 4410 frames written, since a lossy
    // codec need not give back the same number.
    const std::size_t length = decoded.size() / static_cast<std::size_t>(channels);
    ASSERT_GT(length, 1000u);

    OfflineSystem system;
    system.play(system.open(path));
    // Several loops, in blocks that do not divide the file's length.
    const std::size_t total = length * 4 + 333;
    const std::size_t lag = system.latency();
    const std::vector<float> mix = system.render(static_cast<unsigned>(lag + total));
    double worst = 0.0;
    for (std::size_t i = 0; i < total; ++i) {
        // With 4410 frames, output frame 4410 must be file frame 0 again. One frame dropped or
        // doubled at a seam shifts all that follows, so the comparison fails from there on.
        const std::size_t at = i % length;
        const float left = decoded[at * channels];
        // A mono file must reach both sides at full level, unlike a mono source placed in 3D,
        // which is panned.
        const float right = channels == 1 ? left : decoded[at * channels + 1];
        worst = std::max({worst, std::fabs(double(L(mix, lag + i) - left)), std::fabs(double(R(mix, lag + i) - right))});
        // The exact kinds stop at the first differing frame and name it. The lossy ones are judged
        // by the largest error over the whole render.
        if (c.exact) {
            ASSERT_EQ(L(mix, lag + i), left) << "frame " << i;
            ASSERT_EQ(R(mix, lag + i), right) << "frame " << i;
        }
    }
    EXPECT_LT(worst, 1e-6) << "rendered loop differs from the decoded file";
}

// The last argument builds the test names from the cases; gtest accepts letters, digits and
// underscores there and needs each name to be unique.
INSTANTIATE_TEST_SUITE_P(Kinds, LoopTest,
                         testing::Values(LoopCase{"wav_stereo", Kind::Wav16, 2, true},
                                         LoopCase{"wav_mono", Kind::Wav16, 1, true},
                                         LoopCase{"ogg_stereo", Kind::Ogg, 2, false},
                                         LoopCase{"mp3_stereo", Kind::Mp3, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoopTest, NonLoopingStreamPlaysOnceAndItsChannelEnds)
{
    TempDir dir;
    const auto path = dir.path("once.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 2, 1000, Constant(0.25f, 0.25f)));
    OfflineSystem system;
    const hwsound::Channel channel = system.play(system.open(path, hwsound::LOOP_OFF));
    const std::size_t lag = system.latency();
    // Renders well past the 1000 frames plus the delay, so the end of the sound is reached inside
    // this one call.
    const auto mix = system.render(3000);
    // Frame 999 is still at full level and frame 1000 is exactly zero: the end neither fades nor
    // loses a frame.
    EXPECT_EQ(L(mix, lag + 999), 0.25f);
    EXPECT_EQ(L(mix, lag + 1000), 0.0f);
    EXPECT_EQ(L(mix, 2999), 0.0f);
    bool playing = true;
    // An ended channel still answers isPlaying with OK and false, while a call that would change
    // it is refused as an invalid handle.
    EXPECT_EQ(channel.isPlaying(&playing), OK);
    EXPECT_FALSE(playing);
    EXPECT_EQ(channel.setPaused(false), hwsound::ERR_INVALID_HANDLE);
}

TEST(LoopTest, ShortFileLoopsManyTimesABlock)
{
    TempDir dir;
    const auto path = dir.path("click.wav");
    // Seven different values, so a position off by one shows at once. A block of 512 frames holds
    // 73 whole passes and one frame more, which forces the wrap to happen many times inside a
    // block and at a shifting place.
    const float pattern[] = {0.5f, -0.25f, 0.125f, 0.0f, -0.5f, 0.75f, 0.25f};
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 1, 7, [&](long f, int) { return pattern[f]; }));
    OfflineSystem system;
    system.play(system.open(path));
    const std::size_t lag = system.latency();
    const auto mix = system.render(static_cast<unsigned>(lag + 5000));
    for (std::size_t i = 0; i < 5000; ++i)
        ASSERT_EQ(L(mix, lag + i), pattern[i % 7]) << "frame " << i;
}

// A looping source that yields nothing must end quietly, not spin the producer.
TEST(LoopTest, EmptyLoopingFilesCannotHang)
{
    TempDir dir;
    const auto headerOnly = dir.path("empty.wav");
    ASSERT_TRUE(WriteSound(headerOnly, Kind::Wav16, 44100, 2, 0, Constant(0, 0)));
    // A header that promises data the file does not hold.
    const auto promised = dir.path("promised.wav");
    ASSERT_TRUE(WriteSound(promised, Kind::Wav16, 44100, 2, 44100, Constant(0.5f, 0.5f)));
    // Keeps the first 44 bytes, the size of a plain PCM WAV header, which still announces 44100
    // frames.
    std::filesystem::resize_file(promised, 44);

    // A new system for each file, so what the first leaves behind cannot hide a fault with the
    // second.
    for (const auto& path : {headerOnly, promised}) {
        OfflineSystem system;
        hwsound::Sound sound;
        // Opening and starting must both succeed; that there is nothing to hear comes out during
        // the render, which has to return with pure silence and the channel ended.
        ASSERT_EQ(system->createStream(path.c_str(), hwsound::LOOP_NORMAL, nullptr, &sound), OK) << path;
        const hwsound::Channel channel = system.play(sound);
        const auto mix = system.render(44100);
        EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](float v) { return v == 0.0f; })) << path;
        bool playing = true;
        EXPECT_EQ(channel.isPlaying(&playing), OK);
        EXPECT_FALSE(playing) << path;
    }
}

// ---- gains -----------------------------------------------------------------------

struct GainCase {
    float master;
    float group;
    float channel;
};

class GainTest : public testing::TestWithParam<GainCase> {};

// The channel sits in the Music group, which sits under the master, and the three volumes
// multiply. For 0.7, 0.3 and 0.5 the gain is 0.105, so the file's 0.5 comes out as 0.0525 and its
// -0.5 as -0.0525.
TEST_P(GainTest, ChannelTimesGroupTimesMaster)
{
    const GainCase& c = GetParam();
    TempDir dir;
    const auto path = dir.path("dc.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 2, 4096, Constant(0.5f, -0.5f)));
    OfflineSystem system;
    hwsound::ChannelGroup master, music;
    ASSERT_EQ(system->getMasterChannelGroup(&master), OK);
    ASSERT_EQ(system->createChannelGroup("Music", &music), OK);
    ASSERT_EQ(master.addGroup(music), OK);
    ASSERT_EQ(master.setVolume(c.master), OK);
    ASSERT_EQ(music.setVolume(c.group), OK);
    // Starts paused so that group and volume are in place before the first frame is mixed. Set on
    // a playing channel, a volume change would ramp, and the first frames would miss the expected
    // product.
    const hwsound::Channel channel = system.play(system.open(path), true);
    ASSERT_EQ(channel.setChannelGroup(music), OK);
    ASSERT_EQ(channel.setVolume(c.channel), OK);
    ASSERT_EQ(channel.setPaused(false), OK);
    const auto mix = system.render(2048);
    const float gain = c.master * c.group * c.channel;
    // Checks from the first audible frame on, so a sound that crept up to its gain would fail as
    // well.
    for (std::size_t i = system.latency(); i < 2048; ++i) {
        ASSERT_NEAR(L(mix, i), 0.5f * gain, 1e-6) << i;
        ASSERT_NEAR(R(mix, i), -0.5f * gain, 1e-6) << i;
    }
}

// The zeros at group and master are separate cases: either one alone must silence the sound.
INSTANTIATE_TEST_SUITE_P(Products, GainTest,
                         testing::Values(GainCase{1.0f, 1.0f, 1.0f}, GainCase{0.5f, 0.4f, 1.0f},
                                         GainCase{1.0f, 0.0f, 1.0f}, GainCase{0.0f, 1.0f, 1.0f},
                                         GainCase{0.7f, 0.3f, 0.5f}));

TEST(GainRampTest, VolumeChangeRampsSmoothlyToItsTarget)
{
    TempDir dir;
    const auto path = dir.path("dc.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 1, 4096, Constant(0.8f, 0.8f)));
    OfflineSystem system;
    hwsound::ChannelGroup group;
    ASSERT_EQ(system->createChannelGroup("Voices", &group), OK);
    const hwsound::Channel channel = system.play(system.open(path));
    ASSERT_EQ(channel.setChannelGroup(group), OK);
    // Gets the sound playing at full level first, so the volume change below meets a running
    // channel and has to ramp.
    system.render(1000);
    ASSERT_EQ(group.setVolume(0.25f), OK);
    const auto mix = system.render(2000);
    // The target is 0.8 x 0.25 = 0.2. Frame 0 of this render must still be above it.
    EXPECT_GT(L(mix, 0), 0.2f + 1e-3f) << "the change must not jump at once";
    for (std::size_t i = 1; i < 2000; ++i) {
        ASSERT_LE(L(mix, i), L(mix, i - 1) + 1e-7f) << "ramp goes one way";
        // Falling from 0.8 to 0.2 evenly over 221 frames takes about 0.0027 a frame, well under
        // this limit, while a cut in one step would be 0.6.
        ASSERT_LT(L(mix, i - 1) - L(mix, i), 0.01f) << "no step larger than a smooth ramp's";
    }
    // 5 ms at 44.1 kHz is 221 frames, heard after the mix's delay; from then on the
    // target holds exactly.
    for (std::size_t i = system.latency() + 221; i < 2000; ++i)
        ASSERT_NEAR(L(mix, i), 0.2f, 1e-6) << i;
}

// ---- pause -----------------------------------------------------------------------

// Pause fades out and resume fades in over 0.3 s at 44.1 kHz: out evenly in decibels
// (-30 dB halfway through), in along a cube (an eighth of the way left halfway).
constexpr std::size_t pauseFadeFrames = 13230;

TEST(OverridePausedTest, PausesChannelsBelowAndLeavesLaterOnesAlone)
{
    TempDir dir;
    const auto a = dir.path("a.wav");
    const auto b = dir.path("b.wav");
    ASSERT_TRUE(WriteSound(a, Kind::WavFloat, 44100, 2, 4096, Constant(0.1f, 0.1f)));
    ASSERT_TRUE(WriteSound(b, Kind::WavFloat, 44100, 2, 4096, Constant(0.2f, 0.2f)));
    OfflineSystem system;
    hwsound::ChannelGroup master, cluster;
    ASSERT_EQ(system->getMasterChannelGroup(&master), OK);
    ASSERT_EQ(system->createChannelGroup("Music", &cluster), OK);
    ASSERT_EQ(master.addGroup(cluster), OK);

    const hwsound::Channel first = system.play(system.open(a));
    ASSERT_EQ(first.setChannelGroup(cluster), OK);
    EXPECT_FLOAT_EQ(L(system.render(512), system.latency() + 100), 0.1f);

    // The override is set on the master although the channel belongs to a group below it, so it
    // has to travel down the tree.
    ASSERT_EQ(master.overridePaused(true), OK);
    const auto paused = system.render(pauseFadeFrames + 1000);
    EXPECT_GT(L(paused, 0), 0.0f) << "pause fades rather than cuts";
    // -30 dB at the halfway point makes 60 dB over the fade, so 441 frames bring 2 dB: a factor of
    // about 0.79, comfortably below 0.92.
    EXPECT_LT(L(paused, system.latency() + 441), 0.1f * 0.92f) << "heard within 10 ms";
    // -30 dB is a factor of 10^-1.5 = 0.0316, so 0.1 has dropped to 0.00316 here.
    EXPECT_NEAR(L(paused, system.latency() + pauseFadeFrames / 2), 0.1f * 0.0316f, 2e-5) << "-30 dB halfway through";
    for (std::size_t i = 1; i < pauseFadeFrames; i += 97)
        ASSERT_LE(L(paused, i), L(paused, i - 1)) << i;
    EXPECT_EQ(L(paused, pauseFadeFrames + 999), 0.0f);

    // Started paused after the override, as a paused window starts its tracks.
    const hwsound::Channel second = system.play(system.open(b), true);
    // This channel is paused by the way it was started, not by the override, and must stay silent
    // until the resume below.
    ASSERT_EQ(second.setChannelGroup(cluster), OK);
    EXPECT_EQ(L(system.render(1024), 1000), 0.0f);

    // Started playing after the override: the override does not reach it.
    hwsound::Sound cSound = system.open(a);
    const hwsound::Channel third = system.play(cSound, false);
    ASSERT_EQ(third.setChannelGroup(cluster), OK);
    EXPECT_FLOAT_EQ(L(system.render(1024), 1000), 0.1f);
    ASSERT_EQ(third.stop(), OK);
    // Carries off the stopped channel's frames still held in the mix's delay, so the resumed
    // render holds nothing but the first two channels.
    system.render(1024);

    // Lifting the override also starts the second channel. The levels below count on it: 0.1 and
    // 0.2 add up to 0.3.
    ASSERT_EQ(master.overridePaused(false), OK);
    const auto resumed = system.render(pauseFadeFrames + 1024);
    // Both fade in, the one started paused too: no jump to full level.
    EXPECT_LT(L(resumed, 0), 0.01f);
    for (std::size_t i = 1; i < pauseFadeFrames; i += 97)
        ASSERT_GE(L(resumed, i), L(resumed, i - 1)) << i;
    // With the cube, the level after a part x of the fade is 1 - (1 - x)^3. At 265 of 13230 frames
    // x is 0.02 and the level about 0.059, just above the 0.05 asked for.
    EXPECT_GT(L(resumed, system.latency() + 265), 0.3f * 0.05f) << "heard within 6 ms";
    // Halfway in, (1/2)^3 = 1/8 is still missing, so the sum stands at 0.3 x 7/8 = 0.2625.
    EXPECT_NEAR(L(resumed, system.latency() + pauseFadeFrames / 2), 0.3f * 7 / 8, 1e-3);
    EXPECT_FLOAT_EQ(L(resumed, pauseFadeFrames + 1000), 0.1f + 0.2f);
}

// A sound set up paused and then started by its own channel (how the engine starts a
// track) begins at its level, even when the mixer ran while it waited; only a resumed
// mix fades in (above).
TEST(OverridePausedTest, AChannelStartedAfterItsSetUpBeginsAtItsLevel)
{
    TempDir dir;
    const auto path = dir.path("a.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 2, 4096, Constant(0.2f, 0.2f)));
    OfflineSystem system;
    const hwsound::Channel channel = system.play(system.open(path), true);
    // This render makes the mixer run over the waiting channel; without it the test would not tell
    // a first start from a resume.
    EXPECT_EQ(L(system.render(1024), 1000), 0.0f) << "silent while set up";
    ASSERT_EQ(channel.setPaused(false), OK);
    const auto started = system.render(1024);
    // Looks at the very first audible frame, where a fade-in would be near zero.
    EXPECT_FLOAT_EQ(L(started, system.latency()), 0.2f) << "its first frame at its level";
}

TEST(OverridePausedTest, PausedChannelKeepsItsPlace)
{
    TempDir dir;
    const auto path = dir.path("ramp.wav");
    // A slow ramp: the value tells the position.
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, 1, 44100, [](long f, int) { return f / 44100.0f; }));
    OfflineSystem system;
    hwsound::ChannelGroup master;
    ASSERT_EQ(system->getMasterChannelGroup(&master), OK);
    system.play(system.open(path));
    // The sound has advanced 1000 frames when the pause arrives, which is the first term of the
    // expected position.
    system.render(1000);
    ASSERT_EQ(master.overridePaused(true), OK);
    const auto fading = system.render(pauseFadeFrames + 5000);
    ASSERT_EQ(master.overridePaused(false), OK);
    const auto resumed = system.render(pauseFadeFrames + 1000);
    // It read on while fading out, stood still until resumed, and read on while fading in.
    const std::size_t at = pauseFadeFrames + 500;
    // 1000 frames before the pause, 13230 while fading out and 13730 since the resume make frame
    // 27960, a value of 0.634. The file has 44100 frames, so it has not wrapped. Counting the 5000
    // silent frames too would put the value 0.113 higher, far outside the two frames of tolerance.
    const float expected = static_cast<float>(1000 + pauseFadeFrames + at) / 44100.0f;
    EXPECT_NEAR(L(resumed, system.latency() + at), expected, 2.0f / 44100.0f);
    EXPECT_EQ(L(fading, pauseFadeFrames + 4999), 0.0f);
}

// ---- 3D --------------------------------------------------------------------------

struct PlaceCase {
    const char* name;
    int channels;
    hwsound::Vector position;
    float spread;
    float left;   // expected output for a source of left 0.5, right -0.25 (mono: 0.5)
    float right;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class PlacementTest : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlacementTest, EqualPowerPanningAroundTheListener)
{
    const PlaceCase& c = GetParam();
    TempDir dir;
    const auto path = dir.path("voice.wav");
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, c.channels, 4096, Constant(0.5f, -0.25f)));
    OfflineSystem system;
    const hwsound::Channel channel =
        system.play(system.open(path, hwsound::LOOP_NORMAL | hwsound::MODE_3D | hwsound::SOFTWARE), true);
    const hwsound::Vector still{};
    ASSERT_EQ(channel.set3DAttributes(&c.position, &still), OK);
    ASSERT_EQ(channel.set3DSpread(c.spread), OK);
    ASSERT_EQ(channel.setPaused(false), OK);
    const auto mix = system.render(1024);
    EXPECT_NEAR(L(mix, 500), c.left, 1e-5);
    EXPECT_NEAR(R(mix, 500), c.right, 1e-5);
}

// One over the square root of two, the equal-power gain of a centred source: each side carries
// half the power, and 0.707 squared twice makes 1.
constexpr float half = 0.70710678f;
// At spread 180 the two channels of a stereo source keep to their own sides, so 0.5 and -0.25 pass
// unchanged. At spread 0 both meet in the centre: (0.5 - 0.25) x 0.707 = 0.177 on each side.
// Distance 1 leaves the level alone, and distance 4 divides it by four, 0.5 to 0.125.
INSTANTIATE_TEST_SUITE_P(
    Sources, PlacementTest,
    testing::Values(PlaceCase{"stereo_at_listener_spread180", 2, {0, 0, 0}, 180.0f, 0.5f, -0.25f},
                    PlaceCase{"stereo_at_listener_spread0", 2, {0, 0, 0}, 0.0f, 0.25f * half, 0.25f * half},
                    PlaceCase{"mono_at_listener", 1, {0, 0, 0}, 180.0f, 0.5f * half, 0.5f * half},
                    PlaceCase{"mono_to_the_right", 1, {1, 0, 0}, 0.0f, 0.0f, 0.5f},
                    PlaceCase{"mono_to_the_left_far", 1, {-4, 0, 0}, 0.0f, 0.125f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlacementTest, TwoDimensionalSoundsRefuse3DCalls)
{
    TempDir dir;
    const auto path = dir.path("music.wav");
    ASSERT_TRUE(WriteSound(path, Kind::Wav16, 44100, 2, 1000, Constant(0.1f, 0.1f)));
    OfflineSystem system;
    // The default mode of open is LOOP_NORMAL without MODE_3D, which is why both calls below are
    // refused.
    const hwsound::Channel channel = system.play(system.open(path), true);
    const hwsound::Vector zero{};
    EXPECT_EQ(channel.set3DAttributes(&zero, &zero), hwsound::ERR_NEEDS3D);
    EXPECT_EQ(channel.set3DSpread(180.0f), hwsound::ERR_NEEDS3D);
}

// ---- sentences -------------------------------------------------------------------

class SentenceTest : public testing::Test {
protected:
    // Each file has its own level, so a sample tells which slot is heard: 0.1 for a, 0.2 for b,
    // 0.25 for c. The 16-bit file uses 0.25 because that value survives 16 bits exactly, and the
    // tests compare with ==; 0.1 would not.
    void SetUp() override
    {
        ASSERT_TRUE(WriteSound(dir.path("a.wav"), Kind::WavFloat, 44100, 2, 1000, Constant(0.1f, 0.1f)));
        ASSERT_TRUE(WriteSound(dir.path("b.wav"), Kind::WavFloat, 44100, 1, 1500, Constant(0.2f, 0.2f)));
        ASSERT_TRUE(WriteSound(dir.path("c.wav"), Kind::Wav16, 44100, 2, 700, Constant(0.25f, 0.25f)));
    }

    // A parent with slots a, b, (empty), c.
    hwsound::Sound Parent(OfflineSystem& system, hwsound::Mode mode)
    {
        hwsound::CreateSoundExInfo info;
        info.numchannels = 2;
        info.defaultfrequency = 44100;
        info.format = hwsound::SOUND_FORMAT_PCM16;
        info.numsubsounds = 4;
        hwsound::Sound parent;
        // With OPENUSER and no path the parent has no file of its own; its sound comes from the
        // slots. The checks here are EXPECT because a fatal assertion cannot be used in a function
        // that returns a value.
        EXPECT_EQ(system->createStream(nullptr, mode | hwsound::OPENUSER, &info, &parent), OK);
        const char* names[] = {"a.wav", "b.wav", nullptr, "c.wav"};
        for (int i = 0; i < 4; ++i) {
            if (names[i]) {
                EXPECT_EQ(parent.setSubSound(i, system.open(dir.path(names[i]), mode)), OK);
            }
        }
        // A null list with a count of 4 stands for slots 0 to 3 in order. The empty slot 2 adds no
        // frames, so one cycle is 1000 + 1500 + 700 = 3200 frames.
        EXPECT_EQ(parent.setSubSoundSentence(nullptr, 4), OK);
        return parent;
    }

    // A fixture member, so it outlives the system each test creates locally: the system is gone
    // before the folder is.
    TempDir dir;
};

TEST_F(SentenceTest, SlotsPlayBackToBackAndLoopAsAWhole)
{
    OfflineSystem system;
    system.play(Parent(system, hwsound::LOOP_NORMAL));
    const std::size_t lag = system.latency();
    const auto mix = system.render(static_cast<unsigned>(lag + 3200 * 2 + 50));
    for (std::size_t i = 0; i < 3200 * 2 + 50; ++i) {
        const std::size_t at = i % 3200;
        // a covers frames 0 to 999, b 1000 to 2499 and c 2500 to 3199, then a starts again. The
        // exact comparison leaves no room for a gap or a blend between slots, nor at the wrap of
        // the whole cycle.
        const float want = at < 1000 ? 0.1f : at < 2500 ? 0.2f : 0.25f;
        ASSERT_EQ(L(mix, lag + i), want) << "frame " << i;
        ASSERT_EQ(R(mix, lag + i), want) << "frame " << i;
    }
}

TEST_F(SentenceTest, PlayingAgainRestartsItOnANewChannel)
{
    OfflineSystem system;
    const hwsound::Sound parent = Parent(system, hwsound::LOOP_NORMAL);
    const hwsound::Channel first = system.play(parent);
    // Moves the first channel 500 frames into slot a. Had the second play carried on from there,
    // the change to 0.2 would come after 500 frames instead of 1000.
    system.render(500);
    const hwsound::Channel second = system.play(parent);
    EXPECT_EQ(first.setVolume(1.0f), hwsound::ERR_INVALID_HANDLE) << "one stream, one channel";
    const std::size_t lag = system.latency();
    const auto mix = system.render(static_cast<unsigned>(lag + 3200 + 600));
    // Offline, the old channel ends at once; only the restart is heard, after the old
    // channel's last delayed frames.
    for (std::size_t i = 0; i < 3800; ++i) {
        const std::size_t at = i % 3200;
        ASSERT_EQ(L(mix, lag + i), at < 1000 ? 0.1f : at < 2500 ? 0.2f : 0.25f) << "frame " << i;
    }
    bool playing = false;
    EXPECT_EQ(second.isPlaying(&playing), OK);
    EXPECT_TRUE(playing);
}

TEST_F(SentenceTest, EntriesOfOtherRatesAndWidthsJoinTheChain)
{
    ASSERT_TRUE(WriteSound(dir.path("low.wav"), Kind::WavFloat, 22050, 1, 1000, Constant(0.2f, 0.2f)));
    OfflineSystem system;
    hwsound::CreateSoundExInfo info;
    info.numsubsounds = 2;
    hwsound::Sound parent;
    ASSERT_EQ(system->createStream(nullptr, hwsound::LOOP_NORMAL | hwsound::OPENUSER, &info, &parent), OK);
    ASSERT_EQ(parent.setSubSound(0, system.open(dir.path("low.wav"))), OK);
    ASSERT_EQ(parent.setSubSound(1, system.open(dir.path("a.wav"))), OK);
    system.play(parent);
    // One cycle is 2000 frames of the 22.05 kHz entry at 44.1 kHz, then 1000 of a.wav.
    const auto mix = system.render(3 * 3000);
    // Skips the first cycle and samples the next two. The points lie 1000 and 500 frames from the
    // borders of their slots, so the mix's delay and the resampler's blur at a border do not
    // matter, and the lag need not be added.
    for (const std::size_t cycle : {3000u, 6000u}) {
        EXPECT_NEAR(L(mix, cycle + 1000), 0.2f, 0.01f) << cycle;
        EXPECT_NEAR(R(mix, cycle + 1000), 0.2f, 0.01f) << cycle;
        EXPECT_NEAR(L(mix, cycle + 2500), 0.1f, 0.01f) << cycle;
    }
}

TEST_F(SentenceTest, WithoutLoopItPlaysOnceAndEnds)
{
    OfflineSystem system;
    // Parent and entries are both opened with DEFAULT, so neither the chain nor a single slot
    // repeats.
    const hwsound::Channel channel = system.play(Parent(system, hwsound::DEFAULT));
    const std::size_t lag = system.latency();
    const auto mix = system.render(4000);
    EXPECT_EQ(L(mix, lag + 3199), 0.25f);
    EXPECT_EQ(L(mix, lag + 3200), 0.0f);
    bool playing = true;
    EXPECT_EQ(channel.isPlaying(&playing), OK);
    EXPECT_FALSE(playing);
}

TEST_F(SentenceTest, EmptyParentHasNothingToPlay)
{
    OfflineSystem system;
    hwsound::CreateSoundExInfo info;
    info.numsubsounds = 3;
    hwsound::Sound parent;
    ASSERT_EQ(system->createStream(nullptr, hwsound::LOOP_NORMAL | hwsound::OPENUSER, &info, &parent), OK);
    // Building the sentence from empty slots is accepted; the refusal comes when it is played.
    ASSERT_EQ(parent.setSubSoundSentence(nullptr, 3), OK);
    hwsound::Channel channel;
    // Calls the system directly, since the fixture's play expects OK.
    EXPECT_EQ(system->playSound(hwsound::CHANNEL_FREE, parent, true, &channel), hwsound::ERR_NOTHING_TO_PLAY);
}

TEST_F(SentenceTest, WaitingSlotsHoldNoFileOpen)
{
    OfflineSystem system;
    hwsound::CreateSoundExInfo info;
    info.numsubsounds = 300;
    hwsound::Sound parent;
    ASSERT_EQ(system->createStream(nullptr, hwsound::LOOP_NORMAL | hwsound::OPENUSER, &info, &parent), OK);
    // Taken before any slot is filled, so files kept open by waiting slots would raise the later
    // count by up to 300.
    const int before = OpenDescriptors();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(parent.setSubSound(i, system.open(dir.path(i % 2 ? "a.wav" : "c.wav"))), OK);
    ASSERT_EQ(parent.setSubSoundSentence(nullptr, 300), OK);
    system.play(parent);
    // Two neighbouring slots last 1700 frames together, so this plays through more than 20 of
    // them. Files left open behind the playing slot would exceed the limit below too.
    system.render(20000);
    EXPECT_LE(OpenDescriptors(), before + 2);
}

TEST_F(SentenceTest, ReleasingTheParentFreesItsSubSounds)
{
    OfflineSystem system;
    hwsound::CreateSoundExInfo info;
    info.numsubsounds = 1;
    hwsound::Sound parent;
    ASSERT_EQ(system->createStream(nullptr, hwsound::LOOP_NORMAL | hwsound::OPENUSER, &info, &parent), OK);
    const hwsound::Sound child = system.open(dir.path("a.wav"));
    ASSERT_EQ(parent.setSubSound(0, child), OK);
    // Playing while the parent is released: the release has to end this channel as well as free
    // the child.
    const hwsound::Channel channel = system.play(parent);
    ASSERT_EQ(parent.release(), OK);
    hwsound::SoundType type;
    EXPECT_EQ(child.getFormat(&type), hwsound::ERR_INVALID_HANDLE);
    EXPECT_EQ(channel.setPaused(true), hwsound::ERR_INVALID_HANDLE);
    // The mixer must still run after the release, and give silence once its delayed frames are
    // through.
    const auto mix = system.render(1024);
    EXPECT_EQ(L(mix, 1000), 0.0f);
}

// Files are closed after the control mutex is released, not under it; each way a
// sound lets go of its file must still close it.
TEST_F(SentenceTest, EveryWayOfLettingGoClosesTheFile)
{
    OfflineSystem system;
    // Taken with the system already running, so descriptors it holds itself drop out of the
    // comparisons.
    const int before = OpenDescriptors();

    const hwsound::Sound unplayed = system.open(dir.path("a.wav"));
    EXPECT_EQ(OpenDescriptors(), before + 1) << "a stream holds its file from creation";
    ASSERT_EQ(unplayed.release(), OK);
    EXPECT_EQ(OpenDescriptors(), before) << "released";

    hwsound::CreateSoundExInfo info;
    info.numsubsounds = 1;
    hwsound::Sound parent;
    ASSERT_EQ(system->createStream(nullptr, hwsound::LOOP_NORMAL | hwsound::OPENUSER, &info, &parent), OK);
    ASSERT_EQ(parent.setSubSound(0, system.open(dir.path("a.wav"))), OK);
    EXPECT_EQ(OpenDescriptors(), before) << "put in a slot";

    // 700 frames, all decoded while the paused channel is primed.
    system.play(system.open(dir.path("c.wav"), hwsound::LOOP_OFF), true);
    EXPECT_EQ(OpenDescriptors(), before) << "decoded to its end";

    // One sound never played and one looping on a paused channel, so close has to let go of both
    // sorts.
    system.open(dir.path("b.wav"));
    system.play(system.open(dir.path("a.wav")), true);
    // Makes sure something is open at this point; otherwise the count after close would prove
    // nothing.
    EXPECT_GT(OpenDescriptors(), before);
    ASSERT_EQ(system->close(), OK);
    EXPECT_EQ(OpenDescriptors(), before) << "system closed";
}

// ---- resampling ------------------------------------------------------------------

class ResampleTest : public testing::TestWithParam<int> {};

TEST_P(ResampleTest, AnyFileRatePlaysAtItsPitchAndLoopsWithoutASeam)
{
    const int rate = GetParam();
    TempDir dir;
    const auto path = dir.path("tone.wav");
    // 1 kHz, a whole number of periods at the file's rate, so the loop seam is smooth.
    const long frames = rate / 10;
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, rate, 1, frames, Sine(1000.0, rate, 0.5f)));
    OfflineSystem system;
    system.play(system.open(path));
    const auto mix = system.render(44100 + 4410);
    const std::size_t from = 4410;  // past the resampler's start-up
    // Played without conversion, the 22050 Hz file would sound at 2000 Hz, so the pitch alone
    // shows whether the rate was honoured.
    EXPECT_NEAR(Frequency(mix, from, 44100, 44100), 1000.0, 2.0);
    double energy = 0.0, worstStep = 0.0;
    // The loop is 4410 output frames long, so this one-second window crosses ten seams.
    for (std::size_t i = from; i < from + 44100; ++i) {
        energy += L(mix, i) * L(mix, i);
        worstStep = std::max(worstStep, std::fabs(double(L(mix, i) - L(mix, i - 1))));
    }
    // A sine of 0.5 has an RMS of 0.354. Gaps, or a level changed by the resampler, would move it.
    EXPECT_NEAR(std::sqrt(energy / 44100), 0.5 / std::sqrt(2.0), 0.01);
    // The steepest step of a 1 kHz sine of 0.5 at 44.1 kHz is 0.0712: a seam would show.
    EXPECT_LT(worstStep, 0.075);
}

// Covers both directions: 8000 and 22050 are raised to the mix's 44100 Hz, 48000 is lowered.
INSTANTIATE_TEST_SUITE_P(Rates, ResampleTest, testing::Values(22050, 48000, 8000));

// ---- channel layouts -------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int channels;
    int loud;     // the one channel that carries the signal
    float left;   // expected output for 0.6 on that channel
    float right;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, MonoIsCentredAndSurroundIsFoldedDown)
{
    const LayoutCase& c = GetParam();
    TempDir dir;
    const auto path = dir.path("layout.wav");
    // With a single channel sounding, each output divided by 0.6 is the gain of that channel alone
    // in the fold-down.
    ASSERT_TRUE(WriteSound(path, Kind::WavFloat, 44100, c.channels, 2048,
                           [&](long, int channel) { return channel == c.loud ? 0.6f : 0.0f; }));
    OfflineSystem system;
    system.play(system.open(path));
    const auto mix = system.render(1024);
    EXPECT_NEAR(L(mix, 512), c.left, 1e-5);
    EXPECT_NEAR(R(mix, 512), c.right, 1e-5);
}

// 5.1 in WAVE order: FL FR FC LFE BL BR; each side sums 1 + 2 x 0.707 = 2.414.
constexpr float fold = 1.0f / 2.41421356f;
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         testing::Values(LayoutCase{"mono", 1, 0, 0.6f, 0.6f},
                                         LayoutCase{"stereo_right", 2, 1, 0.0f, 0.6f},
                                         LayoutCase{"surround_front_left", 6, 0, 0.6f * fold, 0.0f},
                                         LayoutCase{"surround_centre", 6, 2, 0.6f * half * fold, 0.6f * half * fold},
                                         LayoutCase{"surround_lfe_left_out", 6, 3, 0.0f, 0.0f},
                                         LayoutCase{"surround_back_right", 6, 5, 0.0f, 0.6f * half * fold}),
                         [](const auto& info) { return std::string(info.param.name); });
