// A believable salon made up in memory for `veltdb demo`: about 300 customers with Italian names
// and birthdays spread over the year, the service and subscription types, three machines, a
// year of subscriptions and services. Its figures obey the usage accounting: every service paid
// with vouchers took its price / voucher value from its customer's subscriptions, oldest first,
// and never more than was left; every machine's minutes are its lamp life less the minutes of
// its services. The same seed and day give the same salon. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/date.h"

namespace velt::veltdb {

struct DemoServiceType {
    std::string name;
    int minutes = 0;
    std::int64_t cents = 0;
    std::string machine;  // the machine it runs on
    int weight = 0;       // how often it is chosen
};

struct DemoSubscriptionType {
    std::string name;
    int vouchers = 0;
    std::int64_t cents = 0;
    int weight = 0;
};

struct DemoMachine {
    std::string name;
    int hours = 0;                 // DURATA
    std::int64_t minutesLeft = 0;  // RESIDUI
    std::string note;
};

struct DemoCustomer {
    std::string code;  // CODICE, right-aligned in 10
    std::string name, address, town, postcode, province;
    Date born;
    std::string phone, phototype;
    int discount = 0;
    std::string card, email, note;
};

struct DemoSubscription {
    std::string customerCode;
    Date date;
    std::string type;
    int vouchers = 0;
    int left = 0;
    std::int64_t cents = 0;
    std::string note;
};

struct DemoService {
    Date date;
    std::string time;  // "hh:mm"
    std::string customer, type, machine;
    int minutes = 0;
    std::int64_t cents = 0;
    bool paidByVouchers = false;
    std::string note;
};

struct DemoSalon {
    std::int64_t voucherCents = 0;  // CFG_PREZZO
    std::vector<DemoServiceType> serviceTypes;
    std::vector<DemoSubscriptionType> subscriptionTypes;
    std::vector<DemoMachine> machines;
    std::vector<DemoCustomer> customers;
    std::vector<DemoSubscription> subscriptions;  // in order of sale
    std::vector<DemoService> services;            // in order of date and time
};

inline constexpr int kDemoMaxServices = 30000;

// `services` (0 .. kDemoMaxServices) services on the opening days of the year before `today`.
DemoSalon makeDemoSalon(int services, Date today, std::uint32_t seed = 2026);

}  // namespace velt::veltdb
