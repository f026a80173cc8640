// The printed lists of the customer registers, each built over the current work area in its
// active order and range and shown in the print preview.
#pragma once

#include <string>

namespace velt {

// The customer list: every customer of the current work area (the customer table in name order).
void STAMPA1();

// The card of the customer current in the current work area: its fields under bold labels and
// its notes justified, on as many pages as the notes need, each with the heading.
void STAMPA2();

// The subscriptions of the customer named `cCustomer`: the rows of the current work area (the
// subscription table limited to that customer, oldest first) with the totals.
void printSubscriptions(const std::string& cCustomer);

}  // namespace velt
