// veltdb takings FOLDER --from dd/mm/yyyy --to dd/mm/yyyy [--csv]
// The owner's takings over a period, per day and in total: the services and their minutes, the
// money taken for services not paid by subscription, the value paid with vouchers, and the
// subscriptions sold with their money. Days without any of these are left out of the list.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "util/date.h"

namespace velt::veltdb {

struct DayTakings {
    Date day;  // empty on the total line
    std::int64_t services = 0;
    std::int64_t minutes = 0;
    std::int64_t serviceCents = 0;  // services not paid by subscription
    std::int64_t voucherCents = 0;  // services paid with vouchers, at their price
    std::int64_t subscriptions = 0;
    std::int64_t subscriptionCents = 0;

    std::int64_t takenCents() const { return serviceCents + subscriptionCents; }
    friend bool operator==(const DayTakings&, const DayTakings&) = default;
};

struct TakingsReport {
    std::vector<DayTakings> days;  // in date order
    DayTakings total;
};

// The figures of the folder's live services and subscriptions dated from `from` to `to`.
TakingsReport computeTakings(const std::string& folder, Date from, Date to);

// The report as an aligned table with Italian numbers, or as CSV with plain numbers.
void printTakings(const TakingsReport& report, bool csv, std::ostream& out);

int takingsCommand(const std::vector<std::string>& args, std::ostream& out);

}  // namespace velt::veltdb
