// veltdb lamps FOLDER [--days 30]
// Per machine: the lamp minutes left, the average minutes used a day over the last N days of
// services (today included), and the date the minutes left reach 0 at that rate: "mai" when the
// machine was not used in those days, "esaurite" when nothing is left already.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "util/date.h"

namespace velt::veltdb {

struct LampForecast {
    enum class Outlook { kOnDate, kNever, kExhausted };

    std::string machine;           // as stored, without trailing blanks (Windows-1252)
    std::int64_t minutesLeft = 0;  // RESIDUI
    std::int64_t minutesUsed = 0;  // minutes of its services in the window
    int days = 0;                  // length of the window
    Outlook outlook = Outlook::kNever;
    Date runsOut;  // with kOnDate

    double perDay() const { return days > 0 ? static_cast<double>(minutesUsed) / days : 0; }
};

// One forecast per live machine, in machine-name order. The window is the `days` days ending
// with `today`. A service counts for the machine the accounting moves its minutes on: the first
// machine, in name order, whose upper-cased name begins with the service's machine text.
std::vector<LampForecast> forecastLamps(const std::string& folder, int days, Date today);

void printLamps(const std::vector<LampForecast>& forecasts, std::ostream& out);

int lampsCommand(const std::vector<std::string>& args, std::ostream& out);

}  // namespace velt::veltdb
