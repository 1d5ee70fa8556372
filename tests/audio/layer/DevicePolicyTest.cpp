// The device policy against an output that, like a server stream, stops only once its
// fade out has been heard: what the streaming thread is told to do at each turn.

#include "DevicePolicy.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using hwsound::detail::DevicePolicy;
using hwsound::detail::Output;
using Step = DevicePolicy::Step;

class SlowStopOutput : public Output {
public:
    void close() override { open = false; }
    bool isOpen() const override { return open; }
    void setRunning(bool on) override
    {
        ++(on ? starts : stops);
        running = on;
        if (on)
            mixing = true;  // a stop under way is called off
    }
    bool mayMix() const override { return mixing; }
    void park() override {}
    bool parked() const override { return false; }
    bool lost() const override { return false; }
    hwsound::Result reopen() override { return hwsound::OK; }
    std::string describe() const override { return "slow"; }
    unsigned periodFrames() const override { return 1024; }
    int rate() const override { return 44100; }

    // The fade has been heard: the stream stops (when it was asked to).
    void FadeHeard()
    {
        if (!running)
            mixing = false;
    }

    bool open = true;
    bool running = false;
    bool mixing = false;
    int starts = 0;
    int stops = 0;
};

// One turn of the streaming thread.
Step Turn(DevicePolicy& policy, bool audible)
{
    const Step step = policy.plan(audible);
    policy.carryOut(step);
    policy.settle();
    return step;
}

TEST(DevicePolicyTest, SoundAgainWhileTheOutputIsStillStoppingKeepsItRunning)
{
    struct Case {
        const char* what;
        bool heardBeforeSoundAgain;  // the stream stopped before the policy looked again
    };
    for (const Case c : {Case{"sound again while the fade is on its way", false},
                         Case{"sound again just after the stream stopped", true}}) {
        SCOPED_TRACE(c.what);
        auto owned = std::make_unique<SlowStopOutput>();
        SlowStopOutput& output = *owned;
        DevicePolicy policy;
        policy.open(std::move(owned));
        EXPECT_EQ(Turn(policy, true), Step::Start);
        EXPECT_EQ(output.starts, 1);

        EXPECT_EQ(Turn(policy, false), Step::Stop);
        EXPECT_TRUE(policy.running()) << "mixing until the fade has been heard";
        // Asked once: the thread then sleeps until the output wakes it, not spin.
        EXPECT_EQ(Turn(policy, false), Step::None);
        EXPECT_EQ(output.stops, 1);

        if (c.heardBeforeSoundAgain)
            output.FadeHeard();
        // Audible again (a resume, a new sound) before the policy took the stop in.
        EXPECT_EQ(policy.plan(true), Step::Start);
        policy.carryOut(Step::Start);
        output.FadeHeard();  // a late cork check finds the stream running: no stop
        policy.settle();
        EXPECT_TRUE(output.running);
        EXPECT_TRUE(output.mayMix()) << "the stream must not stop while something is audible";
        EXPECT_TRUE(policy.running());
        EXPECT_EQ(Turn(policy, true), Step::Check);
    }
}

TEST(DevicePolicyTest, AStopIsTakenInOnceTheOutputHasStopped)
{
    auto owned = std::make_unique<SlowStopOutput>();
    SlowStopOutput& output = *owned;
    DevicePolicy policy;
    policy.open(std::move(owned));
    Turn(policy, true);
    EXPECT_EQ(Turn(policy, false), Step::Stop);
    output.FadeHeard();
    EXPECT_EQ(Turn(policy, false), Step::None);
    EXPECT_FALSE(policy.running());
    EXPECT_TRUE(policy.mixerIdle());
    EXPECT_EQ(Turn(policy, true), Step::Start) << "the next sound starts it again";
    EXPECT_EQ(output.starts, 2);
}

} // namespace
