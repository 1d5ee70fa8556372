// The sleep timer's countdown and fade against a clock the test holds.

#include "SleepTimer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr std::int64_t minute = 1000;  // a shortened minute
constexpr std::int64_t start = 5000;   // the clock when the timer is set

TEST(SleepTimerTest, CountsDownThenFadesOverTenSecondsThenIsDue)
{
    CSleepTimer timer(minute);
    timer.Set(15, start);
    const std::int64_t fade = start + 15 * minute;

    struct Case {
        std::int64_t at;
        int minutesLeft;
        bool fading;
        bool due;
        double gain;
    };
    const Case cases[] = {
        {start, 15, false, false, 1.0},
        {start + 1, 15, false, false, 1.0},          // minutes round up
        {start + minute, 14, false, false, 1.0},
        {fade - 1, 1, false, false, 1.0},
        {fade, 0, true, false, 1.0},                 // the fade starts at full level
        {fade + 5000, 0, true, false, 0.5},          // half way, half the gain
        {fade + 9999, 0, true, false, 0.0},
        {fade + 10000, 0, false, true, 0.0},
        {fade + 60000, 0, false, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at - start);
        EXPECT_EQ(timer.MinutesLeft(c.at), c.minutesLeft);
        EXPECT_EQ(timer.IsFading(c.at), c.fading);
        EXPECT_EQ(timer.IsDue(c.at), c.due);
        EXPECT_NEAR(timer.Gain(c.at), c.gain, 1e-6);
    }
    EXPECT_EQ(timer.MsUntilFade(start), 15 * minute);
    EXPECT_EQ(timer.MsUntilFade(fade + 10), 0);
}

TEST(SleepTimerTest, TheFadeFallsSmoothlyAndNeverRises)
{
    CSleepTimer timer(minute);
    timer.Set(1, 0);
    double previous = 1.0;
    double steepest = 0.0;
    for (std::int64_t t = minute; t <= minute + CSleepTimer::fadeMs; t += 10) {
        const double gain = timer.Gain(t);
        EXPECT_LE(gain, previous + 1e-12) << t;
        steepest = std::max(steepest, previous - gain);
        previous = gain;
    }
    EXPECT_EQ(previous, 0.0);
    // Even at its steepest, 10 ms of the fade moves the gain by under 0.2 %.
    EXPECT_LT(steepest, 0.002);
}

TEST(SleepTimerTest, OffMeansFullGainAndNothingDueAndANewChoiceRestarts)
{
    CSleepTimer timer(minute);
    EXPECT_FALSE(timer.IsOn());
    EXPECT_EQ(timer.MinutesLeft(start), -1);
    EXPECT_EQ(timer.MsUntilFade(start), -1);
    EXPECT_EQ(timer.Gain(start), 1.0);
    EXPECT_FALSE(timer.IsDue(start + 1000 * minute));

    timer.Set(30, start);
    timer.Set(15, start + 20 * minute);  // a new choice counts from when it is made
    EXPECT_EQ(timer.Minutes(), 15);
    EXPECT_EQ(timer.MinutesLeft(start + 20 * minute), 15);

    timer.Set(0, start);
    EXPECT_FALSE(timer.IsOn());
    EXPECT_EQ(timer.Gain(start + 1000 * minute), 1.0);
    timer.Set(-5, start);
    EXPECT_FALSE(timer.IsOn());
}

} // namespace
