// The clock seam. The real clock reads the system's wall clock converted to local time (the
// conversion made again only when the second changes, so that a row appended in a tight loop
// does not pay for it) and std::chrono::steady_clock. A set clock is an offset from the moment
// it was set, so it keeps running and names made from it stay unique.
#include "util/clock.h"

#include <atomic>
#include <cassert>
#include <ctime>
#include <mutex>

namespace velt::clock {

namespace {

using std::chrono::microseconds;
using std::chrono::steady_clock;
using std::chrono::system_clock;

constexpr std::int64_t kMicrosPerDay = 86400LL * 1000000LL;

struct SetClock {
    std::int64_t startMicros = 0;  // local time set, in microseconds from day 0
    steady_clock::time_point setAt;
    microseconds offset{0};
    microseconds stepPerRead{0};
};

std::mutex guard;
SetClock* current = nullptr;  // under guard

LocalTime fromMicros(std::int64_t micros) {
    LocalTime t;
    t.date = Date::fromDayNumber(micros / kMicrosPerDay);
    const std::int64_t inDay = micros % kMicrosPerDay;
    t.secondsOfDay = static_cast<int>(inDay / 1000000);
    t.microseconds = static_cast<int>(inDay % 1000000);
    return t;
}

LocalTime realNow() {
    const auto wall = system_clock::now();
    const std::int64_t micros =
        std::chrono::duration_cast<microseconds>(wall.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    thread_local std::time_t convertedSecond = -1;
    thread_local LocalTime converted;
    if (seconds != convertedSecond) {
        std::tm local{};
        localtime_r(&seconds, &local);
        converted.date = Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        converted.secondsOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        convertedSecond = seconds;
    }
    LocalTime t = converted;
    t.microseconds = static_cast<int>(micros % 1000000);
    return t;
}

}  // namespace

LocalTime now() {
    std::lock_guard lock(guard);
    if (!current) return realNow();
    const auto elapsed =
        std::chrono::duration_cast<microseconds>(steady_clock::now() - current->setAt) +
        current->offset;
    return fromMicros(current->startMicros + elapsed.count());
}

Date today() {
    return now().date;
}

SteadyTime steadyNow() {
    std::lock_guard lock(guard);
    if (!current) return steady_clock::now();
    current->offset += current->stepPerRead;
    return steady_clock::now() + current->offset;
}

ScopedClock::ScopedClock(Date date, int secondsOfDay) {
    assert(!date.isEmpty() && secondsOfDay >= 0 && secondsOfDay < 86400);
    std::lock_guard lock(guard);
    assert(!current && "clock scopes do not nest");
    current = new SetClock{date.dayNumber() * kMicrosPerDay + secondsOfDay * 1000000LL,
                           steady_clock::now(), microseconds{0}, microseconds{0}};
}

ScopedClock::~ScopedClock() {
    std::lock_guard lock(guard);
    delete current;
    current = nullptr;
}

void ScopedClock::advance(std::chrono::microseconds by) {
    std::lock_guard lock(guard);
    current->offset += by;
}

void ScopedClock::advanceOnEveryRead(std::chrono::microseconds step) {
    std::lock_guard lock(guard);
    current->stepPerRead = step;
}

}  // namespace velt::clock
