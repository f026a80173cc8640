// The entry forms of the customer registers, for the registers themselves and for programs
// that enter rows without showing them.
#pragma once

#include <string>

#include "registers/entry_form.h"

namespace velt {

// CLIENTE: one customer's twelve fields, the name unique whatever its letter case, a new
// customer's code given under the lock of the save.
registers::EntrySpec customerEntry();

// ABBONAM: one subscription of the customer whose code is `code`.
registers::EntrySpec subscriptionEntry(const std::string& code);

}  // namespace velt
