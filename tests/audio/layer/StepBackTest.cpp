// The mixer's step back: mixing again from a frame already mixed, as the server output
// does to make a change heard at once. Driven directly, as the output drives it.

#include "Mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace hwsound::detail;

constexpr int rate = 44100;
constexpr int rampFrames = 221;
constexpr std::size_t history = 4 * rate;

// A mixer over a few voices whose rings the test fills itself, standing in for the
// control side and the streaming thread.
class StepBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        groups = std::make_unique<GroupNode[]>(Mixer::maxGroups);
        mixer.configure(voices, count, groups.get(), rampFrames, 13230, rate);
        mixer.enableStepBack(history);
    }

    // Starts voice `i` with a mono ramp of `frames` frames, value = (offset + frame) / 2^20:
    // every frame tells where in its sound it is.
    void Start(int i, std::size_t frames, std::uint32_t incarnation, float offset = 0.0f)
    {
        Voice& v = voices[i];
        v.ring.allocate(1 << 18, 2);
        v.ring.reset(1);
        std::size_t space = 0;
        float* region = v.ring.writeRegion(&space);
        frames = std::min(frames, space);
        for (std::size_t f = 0; f < frames; ++f)
            region[f] = (offset + static_cast<float>(f)) / static_cast<float>(1 << 20);
        v.ring.commitWrite(frames);
        v.incarnation.store(incarnation);
        v.pan[0] = 1.0f;
        v.pan[2] = 1.0f;
        v.phase.store(Active, std::memory_order_release);
    }

    std::vector<float> Mix(std::size_t frames)
    {
        std::vector<float> out(2 * frames);
        // In the pieces the output writes: at most 100 ms at a time.
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min<std::size_t>(frames - done, 4410);
            mixer.mix(out.data() + 2 * done, static_cast<unsigned>(n));
            done += n;
        }
        return out;
    }
    static float Left(const std::vector<float>& mix, std::size_t frame) { return mix[2 * frame]; }

    static constexpr int count = 4;
    Voice voices[count];
    std::unique_ptr<GroupNode[]> groups;
    Mixer mixer;
};

TEST_F(StepBack, MixingAgainWithNothingChangedRepeatsTheMixBitForBit)
{
    Start(0, 100000, 1);
    Start(1, 100000, 2, 5000.0f);
    const std::vector<float> first = Mix(20000);
    ASSERT_EQ(mixer.position(), 20000u);

    // Rounded up to the next snapshot.
    const std::uint64_t from = mixer.stepBack(5000);
    EXPECT_EQ(from, 5120u);
    const std::vector<float> again = Mix(20000 - from);
    for (std::size_t f = 0; f < again.size() / 2; ++f)
        ASSERT_EQ(Left(again, f), Left(first, from + f)) << "frame " << from + f;
}

TEST_F(StepBack, AChangeIsMixedFromTheStepBackWithAShortRamp)
{
    Start(0, 100000, 1);
    const std::vector<float> first = Mix(20000);
    voices[0].volume.store(0.5f);
    const std::uint64_t from = mixer.stepBack(10000);
    ASSERT_EQ(from, 10240u);
    const std::vector<float> again = Mix(20000 - from);
    const std::size_t delay = static_cast<std::size_t>(mixer.latencyFrames());
    // What left the limiter's look-ahead before the step back is as it was.
    for (std::size_t f = 0; f < delay; ++f)
        ASSERT_EQ(Left(again, f), Left(first, from + f)) << f;
    // Then the ramp from full to half, never a step...
    for (std::size_t f = delay + 1; f < delay + rampFrames; ++f) {
        const float ratio = Left(again, f) / Left(first, from + f);
        ASSERT_GE(ratio, 0.5f - 1e-4f) << f;
        ASSERT_LE(ratio, 1.0f + 1e-4f) << f;
    }
    // ...and half from there on.
    for (std::size_t f = delay + rampFrames + 1; f < again.size() / 2; ++f)
        ASSERT_NEAR(Left(again, f), 0.5f * Left(first, from + f), 1e-6f) << f;
}

TEST_F(StepBack, AVoiceBegunAfterTheStepBackBeginsAgainFromItsStart)
{
    constexpr float unit = 1.0f / (1 << 20);
    Start(0, 100000, 1);
    Mix(10000);
    Start(1, 100000, 2, 200000.0f);  // a sound started at frame 10000
    const std::vector<float> first = Mix(10000);
    const std::size_t delay = static_cast<std::size_t>(mixer.latencyFrames());
    const float at = static_cast<float>(300 - delay);  // frames into the second sound
    ASSERT_NEAR(Left(first, 300), (10000 + at) * unit + (200000 + at) * unit, 1e-5f);

    // Back to before it began: it now begins at the step back, from its first frame.
    const std::uint64_t from = mixer.stepBack(5000);
    ASSERT_EQ(from, 5120u);
    const std::vector<float> again = Mix(1000);
    const float into = static_cast<float>(500 - delay);
    EXPECT_NEAR(Left(again, 500), (5120 + into) * unit + (200000 + into) * unit, 1e-5f);
}

TEST_F(StepBack, AStoppedVoiceStaysUntilItsEndIsPlayedThenGoes)
{
    Start(0, 100000, 1);
    Mix(20000);
    voices[0].phase.store(Stopping);
    mixer.stepBack(10000);
    const std::vector<float> again = Mix(2000);
    const std::size_t delay = static_cast<std::size_t>(mixer.latencyFrames());
    EXPECT_GT(Left(again, delay + 10), 0.0f) << "it fades out rather than vanish";
    EXPECT_EQ(Left(again, delay + rampFrames + 10), 0.0f) << "silent once faded";
    // Faded out at ~10461, but that has not been played: a step back may need it.
    Mix(10000);
    EXPECT_EQ(voices[0].phase.load(), Stopping);
    mixer.setFloor(11000);
    Mix(256);
    EXPECT_EQ(voices[0].phase.load(), Done) << "handed back once its end has been played";
}

TEST_F(StepBack, NeverBeforeTheFloorAndTheRingKeepsOnlyWhatMayBeNeeded)
{
    Start(0, 200000, 1);
    Mix(30000);
    const std::size_t freeBefore = voices[0].ring.writable();
    mixer.setFloor(20000);
    EXPECT_EQ(mixer.stepBack(1000), 20224u) << "the next snapshot at or after the floor";
    EXPECT_GT(voices[0].ring.writable(), freeBefore) << "frames before the floor may be overwritten";
    // Far ahead of any floor the output told: the history's own limit applies.
    Mix(history + 10000);
    const std::uint64_t position = mixer.position();
    EXPECT_GE(mixer.stepBack(0), position - history);
}

} // namespace
