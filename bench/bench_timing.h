// What the benchmark programs share: the steady clock, the milliseconds since a start, and the
// "NAME VALUE ms" line every figure is printed as.
#pragma once

#include <chrono>
#include <cstdio>

namespace velt::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Printed at once, so that a figure is seen even when a later step fails.
inline void figure(const char* name, double ms) {
    std::printf("%s %.3f ms\n", name, ms);
    std::fflush(stdout);
}

}  // namespace velt::bench
