// The customer field of the service form and of the service search: read-only, emptied by
// Delete, and filled from the lookup picker of customers (by name, with incremental search)
// opened by its bitmap button, F4 or F12.
#pragma once

namespace velt {
class TDialog;
class TGet;
}  // namespace velt

namespace velt::services {

// Binds the picker button `buttonId` of `dlg` and the keys of `field`. A choice runs the
// field's change action; Escape or losing the focus puts the earlier name back.
void bindCustomerPicker(TDialog& dlg, TGet& field, int buttonId);

}  // namespace velt::services
