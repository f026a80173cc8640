// The customer lookups of the service form and the service search, and the machine list.
//
// Each lookup opens CLIENTI (or MACCHINE, TIPIPRE) in a work area of its own, reads, and closes
// it again, coming back to the caller's work area untouched, so that it can run from inside the
// open service register. Names are matched as the accounting rules match them (the first row
// of the name order whose key begins with the upper-cased name, trailing blanks included); a
// blank name or no match reads as an empty row: an empty date, blanks, 0.
#pragma once

#include <string>
#include <vector>

#include "util/date.h"

namespace velt {

// The customer's date of birth (NATOIL).
Date NATOCLIE(const std::string& cCustomer);
// The customer's phototype (FOTOTIPO).
std::string FOTOCLIE(const std::string& cCustomer);
// The customer's notes without trailing blanks or line ends.
std::string NOTECLIE(const std::string& cCustomer);
// The customer's discount percentage (0 to 99).
double SCONTO(const std::string& cCustomer);
// `_CODICE`: the customer's bar code (BARRE), 13 characters.
std::string CODICE_(const std::string& cCustomer);
// The name of the customer whose bar code begins with `cCode` exactly as given (no
// upper-casing), sought in the bar-code order; blank (40 blanks) when none does.
std::string CLIENTE(const std::string& cCode);
// The proposed price: 0 when the customer or the type is blank or the type matches nothing;
// otherwise the type's price less the customer's discount, not rounded.
double PREZZO(const std::string& cCustomer, const std::string& cType);
// Every machine name in name order, trailing blanks removed.
std::vector<std::string> AMACCHINE();

}  // namespace velt
