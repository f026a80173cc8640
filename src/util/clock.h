// The one place the program reads the time: the local date and time of day (the status line,
// today's date, the date in a table's header, temporary names) and a steady clock for the waits
// (the 3 seconds before "Il sistema \xE8 momentaneamente occupato..."). Tests set the clock with
// a ScopedClock instead of sleeping: a chosen day and hour that runs on from there, moved on by
// hand or by every read of the steady clock.
#pragma once

#include <chrono>
#include <cstdint>

#include "util/date.h"

namespace velt::clock {

// A moment in local time.
struct LocalTime {
    Date date;
    int secondsOfDay = 0;  // 0 .. 86399
    int microseconds = 0;  // within the second
    int hour() const { return secondsOfDay / 3600; }
    int minute() const { return secondsOfDay / 60 % 60; }
    int second() const { return secondsOfDay % 60; }
};

using SteadyTime = std::chrono::steady_clock::time_point;

LocalTime now();
Date today();
// For measuring waits: never goes back, unaffected by changes of the wall clock.
SteadyTime steadyNow();

// Sets the clock for its lifetime: the local time starts at `date` and `secondsOfDay` and runs on
// at the real pace; the steady clock runs on as well, both moved on together by advance().
// Scopes do not nest.
class ScopedClock {
  public:
    explicit ScopedClock(Date date, int secondsOfDay = 12 * 3600);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

    // Moves both clocks on at once.
    void advance(std::chrono::microseconds by);
    // From now on every read of the steady clock moves both clocks on by `step` first, so a
    // wait loop reaches its deadline after a few tries instead of in real seconds (0: off).
    void advanceOnEveryRead(std::chrono::microseconds step);
};

}  // namespace velt::clock
