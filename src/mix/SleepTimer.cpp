/*
 * Works out each answer from the time passed in and the setting and fade start that Set stores, so
 * nothing has to run between calls.
 */
#include "SleepTimer.h"

#include <algorithm>
#include <cmath>

CSleepTimer::CSleepTimer(std::int64_t minuteMs) : minuteMs(std::max<std::int64_t>(1, minuteMs)) {}

void CSleepTimer::Set(int chosen, std::int64_t now)
{
    minutes = std::max(0, chosen);
    fadeStart = now + minutes * minuteMs;
}

int CSleepTimer::MinutesLeft(std::int64_t now) const
{
    if (!IsOn())
        return -1;
    const std::int64_t left = std::max<std::int64_t>(0, fadeStart - now);
    // With a 60000 ms minute, 90000 ms left gives 149999 / 60000 = 2, and nothing left gives 0.
    // The constructor's minimum of 1 keeps the divisor from being zero.
    return static_cast<int>((left + minuteMs - 1) / minuteMs);
}

bool CSleepTimer::IsFading(std::int64_t now) const
{
    return IsOn() && now >= fadeStart && now < fadeStart + fadeMs;
}

double CSleepTimer::Gain(std::int64_t now) const
{
    if (!IsOn() || now <= fadeStart)
        return 1.0;
    if (now >= fadeStart + fadeMs)
        return 0.0;
    // Raised cosine: no sudden slope at either end, so neither the start nor the end of
    // the fade can be heard as a bend.
    const double t = static_cast<double>(now - fadeStart) / static_cast<double>(fadeMs);
    constexpr double pi = 3.14159265358979323846;
    // At 2500 ms into the fade the gain is still about 0.85, and at 5000 ms it is 0.5.
    return 0.5 * (1.0 + std::cos(pi * t));
}

bool CSleepTimer::IsDue(std::int64_t now) const
{
    return IsOn() && now >= fadeStart + fadeMs;
}

std::int64_t CSleepTimer::MsUntilFade(std::int64_t now) const
{
    if (!IsOn())
        return -1;
    return std::max<std::int64_t>(0, fadeStart - now);
}
