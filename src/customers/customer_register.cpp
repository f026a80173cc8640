// The customer register: the name-order list with its incremental search, the entry dialog with
// the name unique whatever its letter case, a new customer's code, the editing rules by access
// level, and the deletion of a customer together with its subscriptions.
//
// The register is a table of fields on the shared register framework; what is its own is how it
// opens (on a named customer, else the last), the code given to a new row under the same
// whole-table lock as the duplicate test, and the delete hook that clears the subscriptions
// first and keeps the customer when that fails half-way.
#include <string>

#include "customers/customer_entry.h"
#include "customers/customer_lookup.h"
#include "customers/customers.h"
#include "customers/printouts.h"
#include "registers/register.h"
#include "ui/listsearch.h"
#include "util/current_user.h"
#include "util/failure.h"

namespace velt {

using registers::Align;
using registers::EntryForm;
using registers::RegisterTable;
using registers::Shown;

namespace {

// A field of an existing customer is changed only by the administrator; a new customer is
// entered whole at every level.
bool editableByLevel(const EntryForm& f) {
    return f.isNew() || isAdministrator();
}

}  // namespace

// CLIENTE: one customer's twelve fields.
registers::EntrySpec customerEntry() {
    namespace id = ids::cliente;
    const auto byLevel = editableByLevel;
    registers::EntrySpec entry;
    entry.templateName = "CLIENTE";
    entry.fields = {
        {.name = "CLIENTE",
         .control = id::kName,
         .valid = [](const EntryForm& f) { return !registers::blank(f.text("CLIENTE")); },
         .editable = byLevel},
        {.name = "INDIRIZZO", .control = id::kAddress, .editable = byLevel},
        {.name = "CITTA", .control = id::kTown, .editable = byLevel},
        {.name = "CAP", .control = id::kPostCode, .picture = "@9", .editable = byLevel},
        {.name = "PROVINCIA", .control = id::kProvince, .picture = "@! AA", .editable = byLevel},
        {.name = "NATOIL", .control = id::kBorn, .editable = byLevel},
        {.name = "TELEFONO", .control = id::kPhone, .editable = byLevel},
        {.name = "FOTOTIPO",
         .control = id::kPhototype,
         .kind = Shown::Choice,
         .items = {"", "BASIC", "SOFT", "MEDIUM", "FULL", "OVER"},
         .editable = byLevel},
        {.name = "SCONTO", .control = id::kDiscount, .picture = "99", .editable = byLevel},
        {.name = "BARRE", .control = id::kCard, .picture = "@9", .editable = byLevel},
        {.name = "EMAIL", .control = id::kEmail},
        {.name = "NOTE", .control = id::kNotes, .kind = Shown::Memo},
    };
    entry.confirmButtons = {id::kPrint};
    // The name index holds the upper-cased name, so a change of letter case alone is tested
    // too, and finds the customer's own row.
    entry.save.uniqueKeys = {
        {.field = "CLIENTE", .order = 1, .message = "Cliente gi\xE0 presente."}};
    // The code of a new customer follows the last one given, under the lock the save holds.
    entry.save.beforeWrite = [](EntryForm& f, engine::WorkArea& area) {
        if (f.isNew()) area.put("CODICE", Value(NEXTCODE()));
    };
    // "&Stampa" confirms as "&Conferma" does and then prints the card of the customer saved.
    entry.save.afterWrite = [](EntryForm& f, engine::WorkArea&) {
        if (!f.pressed(ids::cliente::kPrint)) return;
        f.table().select();
        STAMPA2();
    };
    return entry;
}

namespace {

// Marks every subscription of the customer deleted; false when a failure stopped it half-way
// (the subscriptions deleted so far stay deleted).
bool deleteSubscriptionsOf(const std::string& code) {
    try {
        RegisterTable subscriptions("ABBONAM", {"ABBONAM"});
        subscriptions.setRange(code, code);
        subscriptions.select();
        while (subscriptions.hasRow()) DBDEL(false);
        return true;
    } catch (const Abandon&) {
        return false;
    }
}

// Puts the register on the customer named exactly `cName`, else on the last one.
void positionOn(RegisterTable& table, const std::string& cName) {
    if (cName.empty()) return;
    bool fits = false;
    const std::string key = customerNameKey(cName, &fits);
    if (fits && table->seek(Value(key))) return;
    table->goBottom();
}

}  // namespace

void CLIENTI(const std::string& cName) {
    try {
        RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
        positionOn(table, cName);
        const registers::EntrySpec entry = customerEntry();
        registers::RegisterSpec spec;
        spec.templateName = "CLIENTI";
        spec.columns = {{"CLIENTI", 0, Align::Left, registers::cellOf("CLIENTE")}};
        // Typing in the list searches the name order incrementally.
        spec.bind = [&](TDialog&, TWBrowse& list) {
            list.bKeyChar = [&](int nKey) {
                table.select();
                KEYSEARCH(list, nKey);
                return true;
            };
        };
        spec.entry = [&](bool lNew) { registers::runEntry(table, entry, lNew); };
        spec.canDelete = isAdministrator;
        spec.beforeDelete = [&] { return deleteSubscriptionsOf(table->get("CODICE").text()); };
        spec.extraButtons = {
            {.id = ids::clienti::kPrint,
             .action =
                 [&] {
                     table.select();
                     STAMPA1();
                 },
             .when = isAdministrator},
            {.id = ids::clienti::kSubscriptions,
             .action =
                 [&] {
                     table.select();
                     ABBONAMENTI();
                 }},
        };
        registers::runRegister(table, spec);
    } catch (const Abandon&) {
        // The register's recovery point: its table is closed on the way out.
    }
}

}  // namespace velt
