/*
 * Checks that ScopedClock fixes the date and time of day for its scope, keeps that clock running
 * on from the set moment, and can move the steady and wall clocks on by a fixed step at each
 * steady read. When the scope ends, the real clock answers again.
 */
#include "util/clock.h"

#include <gtest/gtest.h>

namespace velt::clock {
namespace {

using namespace std::chrono_literals;

TEST(Clock, ASetClockGivesTheDayAndRunsOnAcrossMidnight) {
    const Date leapDay = Date::fromYmd(2024, 2, 29);
    // 23:59:59 on a leap day, so one more second must roll into 1 March, not 30 February.
    ScopedClock set(leapDay, 23 * 3600 + 59 * 60 + 59);
    EXPECT_EQ(Date::today(), leapDay);
    const LocalTime before = now();
    EXPECT_EQ(before.hour(), 23);
    EXPECT_EQ(before.minute(), 59);
    EXPECT_EQ(before.second(), 59);
    set.advance(1s);
    EXPECT_EQ(today(), Date::fromYmd(2024, 3, 1));
    EXPECT_EQ(now().hour(), 0);
    // 365 days from 1 March 2024 land on 1 March 2025, because the span crosses no 29 February.
    set.advance(24h * 365);
    EXPECT_EQ(today(), Date::fromYmd(2025, 3, 1));
}

TEST(Clock, ASetClockKeepsRunningSoNoTwoReadsGoBack) {
    ScopedClock set(Date::fromYmd(2024, 1, 1), 3600);
    const LocalTime a = now();
    const LocalTime b = now();
    // Compared as (seconds, microseconds) pairs, so a tie on the second is settled by the
    // microseconds.
    EXPECT_LE(std::make_pair(a.secondsOfDay, a.microseconds),
              std::make_pair(b.secondsOfDay, b.microseconds));
}

TEST(Clock, EveryReadOfTheSteadyClockCanMoveBothClocksOn) {
    ScopedClock set(Date::fromYmd(2024, 1, 1), 0);
    set.advanceOnEveryRead(1s);
    const SteadyTime a = steadyNow();
    const SteadyTime b = steadyNow();
    // Each steady read adds the one-second step, so two reads are at least one second apart and
    // less than two.
    EXPECT_GE(b - a, 1s);
    EXPECT_LT(b - a, 2s);
    // Two steady reads from midnight have carried the wall clock at least two seconds on.
    EXPECT_GE(now().secondsOfDay, 2);  // the wall clock moved with the steady one
    set.advanceOnEveryRead(0s);
    EXPECT_LT(steadyNow() - steadyNow(), 1s);
}

TEST(Clock, WithoutAScopeTheRealClockAnswers) {
    { ScopedClock set(Date::fromYmd(1999, 12, 31)); }
    // The set clock ended with its block, so today is the real date again, later than the one
    // named here.
    EXPECT_GT(today(), Date::fromYmd(2020, 1, 1));
    const SteadyTime a = steadyNow();
    EXPECT_LT(steadyNow() - a, 1s);
}

}  // namespace
}  // namespace velt::clock
