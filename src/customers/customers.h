// Customers and their subscriptions. Each operation opens its modal dialog from its template and
// returns when it is closed; the registers open their tables shared in work areas of their own
// and make the caller's work area current again on every way out.
#pragma once

#include <string>

namespace velt {

// "Clienti": the customer register, with the entry dialog, the deletion of a customer together
// with its subscriptions, the subscriptions of each customer and the printed list and card.
// It opens on the customer whose name is exactly `cName` (letter case ignored, compared over the
// whole 40-character name), on the last customer when there is none, on the first with an empty
// `cName`. It hands nothing back: a caller that needs fresh data reads the customer again.
void CLIENTI(const std::string& cName = {});

// The subscriptions of the customer current in the open customer table (the current work area
// must hold CLIENTI, positioned on that customer). Leaves that work area current again.
void ABBONAMENTI();

}  // namespace velt
