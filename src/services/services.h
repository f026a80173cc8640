// Services performed: the service register with its entry form, search and printed list.
//
// PRESTAZIONI opens the register on PRESTAZI in date-and-time order, on the most recent
// service; the form saves a service under the whole-table lock, refusing a machine already
// booked at that date and time, and then moves vouchers and lamp minutes by the accounting
// rules (accounting.h). The customer lookups the form uses are in customer_lookups.h.
#pragma once

#include <functional>
#include <string>

namespace velt {

// "Prestazioni...": the service register, until it is closed.
void PRESTAZIONI();

// The customer register the form's "C&liente:" button opens, positioned on the given customer
// name. The application installs it; until then the button only reads the customer again.
void setCustomerRegister(std::function<void(const std::string& cCustomer)> open);

}  // namespace velt
