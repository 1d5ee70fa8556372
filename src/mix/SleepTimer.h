#pragma once
// The sleep timer: after the chosen number of minutes the mix fades out over ten
// seconds and then pauses. Timing only: the caller reads its clock (milliseconds from
// any fixed origin), applies the gain to the master output and pauses when the fade is
// over. No GUI code here.

#include <cstdint>

class CSleepTimer {
public:
    static constexpr std::int64_t fadeMs = 10000;
    static constexpr std::int64_t realMinuteMs = 60000;

    // `minuteMs` is how long one of the timer's minutes lasts (tests shorten it).
    explicit CSleepTimer(std::int64_t minuteMs = realMinuteMs);

    // Counts `minutes` down from `now`, replacing any countdown; 0 (or less) turns the
    // timer off.
    void Set(int minutes, std::int64_t now);
    // The chosen setting; 0 when off.
    int Minutes() const { return minutes; }
    bool IsOn() const { return minutes > 0; }

    // Whole minutes left before the fade begins, rounded up; 0 while fading, -1 when off.
    int MinutesLeft(std::int64_t now) const;
    bool IsFading(std::int64_t now) const;
    // The factor for the master output: 1 until the countdown ends, then falling to 0
    // over fadeMs along a curve that starts gently and lands softly, 0 after; 1 when off.
    double Gain(std::int64_t now) const;
    // The fade is over: time to pause.
    bool IsDue(std::int64_t now) const;
    // Milliseconds from `now` until the gain next changes or the timer is due: the
    // countdown's end, or 0 while fading; -1 when off.
    std::int64_t MsUntilFade(std::int64_t now) const;

private:
    std::int64_t minuteMs;
    int minutes = 0;
    std::int64_t fadeStart = 0;  // when the countdown ends
};
