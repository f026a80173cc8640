// The archive maintenance: packs the six catalogue tables, removing the rows marked deleted for
// good, and rebuilds their seven index files from scratch. Run from the menu (with its
// question), by the start-up check and after a restore (without).
#pragma once

#include "data/catalogue.h"

namespace velt {

// Opens one catalogue table exclusively in the current work area (left open), packs it and
// builds its index files anew. Failures are raised.
void maintainTable(const CatalogueTable& table);

// lConfirm asks first; Cancel leaves everything untouched. A failure (shown by the failure
// handler) ends the work on the table being processed; the other tables are still done.
void MANUTENZIONE(bool lConfirm = true);

}  // namespace velt
