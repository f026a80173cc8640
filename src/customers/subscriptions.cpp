// The subscriptions of one customer: the register limited to the customer's code (oldest first),
// the totals of vouchers bought and money taken, and the entry dialog whose type list proposes
// a pack's vouchers, residual and price.
//
// An edited subscription keeps the residual now on disk unless the operator changed "Residui:"
// or the type: other stations spend vouchers from the same rows while the dialog is open, and
// writing back the residual loaded at opening would give those vouchers back.
#include <algorithm>
#include <string>

#include "customers/customer_entry.h"
#include "customers/customers.h"
#include "customers/printouts.h"
#include "data/engine/work_areas.h"
#include "registers/register.h"
#include "services/accounting.h"
#include "ui/get.h"
#include "util/current_user.h"
#include "util/date.h"
#include "util/failure.h"
#include "util/format.h"

namespace velt {

using registers::Align;
using registers::EntryForm;
using registers::RegisterTable;
using registers::Shown;

namespace {

std::string withoutBlanksAround(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The sums shown under the list.
struct Totals {
    double vouchers = 0;
    double takings = 0;
};

// TOTALE: walks the customer's subscriptions and comes back to the row it started on.
Totals TOTALE(RegisterTable& table) {
    engine::WorkArea& area = table.area();
    const std::uint32_t noted = area.eof() ? 0 : area.recno();
    Totals sums;
    for (area.goTop(); !area.eof(); area.skip(1)) {
        sums.vouchers += area.get("BUONI").num();
        sums.takings += area.get("PREZZO").num();
    }
    area.goTo(noted);
    return sums;
}

std::string dateCell(engine::WorkArea& a) {
    const Date d = a.get("DATA").date();
    return d.isEmpty() ? std::string(8, ' ') : d.toString();
}

// Choosing a type proposes its vouchers, as many left, and its price; the empty entry zeroes them.
void proposeFromType(EntryForm& form, TDialog& dlg) {
    const std::string type = form.text("TIPO");
    const double vouchers = registers::blank(type) ? 0 : BUONTPA(type);
    const double price = registers::blank(type) ? 0 : PREZTPA(type);
    form.set("BUONI", Value(vouchers));
    form.set("RESIDUI", Value(vouchers));
    form.set("PREZZO", Value(price));
    form.markChanged();
    dlg.Refresh();
}

}  // namespace

// ABBONAM: one subscription of the customer with code `code`.
registers::EntrySpec subscriptionEntry(const std::string& code) {
    namespace id = ids::abbonamento;
    registers::EntrySpec entry;
    entry.templateName = "ABBONAMENTO";
    entry.fields = {
        {.name = "DATA",
         .control = id::kDate,
         .valid = [](const EntryForm& f) { return !f.date("DATA").isEmpty(); },
         .initial = [] { return Value(Date::today()); }},
        {.name = "TIPO",
         .control = id::kType,
         .kind = Shown::Choice,
         .items = ATIPIABB(),
         .valid = [](const EntryForm& f) { return !registers::blank(f.text("TIPO")); }},
        {.name = "BUONI",
         .control = id::kVouchers,
         .picture = "@Z 999",
         .valid = [](const EntryForm& f) { return f.num("BUONI") != 0; }},
        {.name = "RESIDUI",
         .control = id::kLeft,
         .picture = "@Z 999",
         .valid = [](const EntryForm& f) { return f.num("RESIDUI") <= f.num("BUONI"); }},
        {.name = "PREZZO",
         .control = id::kPrice,
         .picture = "@EZ 999.99",
         .valid = [](const EntryForm& f) { return f.num("PREZZO") != 0; }},
        {.name = "NOTE", .control = id::kNotes, .kind = Shown::Memo},
    };
    entry.bind = [](EntryForm& form, TDialog& dlg) {
        TControl* type = form.control("TIPO");
        std::function<void()> own = type->bChange;
        type->bChange = [&form, &dlg, own] {
            if (own) own();
            proposeFromType(form, dlg);
        };
    };
    // A subscription is appended under DBAPP's lock or written under its row lock; there is no
    // key to keep unique.
    entry.save.lockTable = false;
    entry.save.beforeWrite = [code](EntryForm& f, engine::WorkArea& area) {
        if (f.isNew()) {
            area.put("CLIENTE", Value(code));
            return;
        }
        // The row is locked and read afresh: an untouched residual takes what is on disk now.
        const bool residualTouched = f.num("RESIDUI") != f.stored("RESIDUI").num() ||
                                     f.text("TIPO") != f.stored("TIPO").text();
        if (!residualTouched) {
            f.set("RESIDUI", Value(std::min(area.get("RESIDUI").num(), f.num("BUONI"))));
        }
    };
    return entry;
}

void ABBONAMENTI() {
    engine::WorkArea& customers = engine::WorkAreas::current();
    const std::string code = customers.get("CODICE").text();
    const std::string name = withoutBlanksAround(customers.get("CLIENTE").text());
    try {
        RegisterTable table("ABBONAM", {"ABBONAM"});
        table.setRange(code, code);
        const registers::EntrySpec entry = subscriptionEntry(code);
        Value vouchers(0.0), takings(0.0);
        const auto showTotals = [&] {
            const Totals sums = TOTALE(table);
            vouchers = Value(sums.vouchers);
            takings = Value(sums.takings);
        };
        TControl* vouchersShown = nullptr;
        TControl* takingsShown = nullptr;
        registers::RegisterSpec spec;
        spec.templateName = "ABBONAMENTI";
        spec.title = [&] { return "Abbonamenti di " + name; };
        spec.columns = {
            {"DATA", 70, Align::Left, dateCell},
            {"TIPO", 170, Align::Left, registers::cellOf("TIPO")},
            {"BN", 30, Align::Right,
             [](engine::WorkArea& a) { return NSTR(a.get("BUONI").number()); }},
            {"RS", 30, Align::Right,
             [](engine::WorkArea& a) { return NSTR(a.get("RESIDUI").number()); }},
            {"PREZZO", 0, Align::Right,
             [](engine::WorkArea& a) { return ENSTR(a.get("PREZZO").number()); }},
        };
        spec.entry = [&](bool lNew) { registers::runEntry(table, entry, lNew); };
        spec.canModify = isAdministrator;
        spec.canDelete = isAdministrator;
        spec.extraButtons = {
            {.id = ids::abbonamenti::kPrint,
             .action =
                 [&] {
                     table.select();
                     printSubscriptions(name);
                 },
             .when = isAdministrator},
        };
        spec.bind = [&](TDialog& dlg, TWBrowse&) {
            showTotals();
            vouchersShown =
                TGet::ReDefine(ids::abbonamenti::kTotalVouchers, dlg,
                               VarRef([&] { return vouchers; }, [](const Value&) {}), "@E 999,999");
            takingsShown = TGet::ReDefine(ids::abbonamenti::kTotalTakings, dlg,
                                          VarRef([&] { return takings; }, [](const Value&) {}),
                                          "@E 999,999.99");
        };
        spec.afterPress = [&] {
            showTotals();
            vouchersShown->Refresh();
            takingsShown->Refresh();
        };
        registers::runRegister(table, spec);
    } catch (const Abandon&) {
        // The register's recovery point: its table is closed on the way out.
    }
}

}  // namespace velt
