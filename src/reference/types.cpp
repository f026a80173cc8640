// The service-type and subscription-type registers and their entry dialogs.
#include <cmath>
#include <cstdint>
#include <string>

#include "app/config/settings.h"
#include "reference/reference.h"
#include "registers/register.h"
#include "util/failure.h"
#include "util/format.h"

namespace velt {

using registers::Align;
using registers::EntryForm;
using registers::RegisterTable;

namespace {

const char* const kDuplicateType = "Tipo gi\xE0 presente.";

// A pack price is a whole multiple of the voucher value, compared on whole hundredths so that
// 52,50 against 5,00 is exact; a voucher value of 0 accepts every price.
bool multipleOfVoucher(double price, double voucherValue) {
    const std::int64_t value = std::llround(voucherValue * 100);
    if (value == 0) return true;
    return std::llround(price * 100) % value == 0;
}

bool named(const EntryForm& f) {
    return !registers::blank(f.text("TIPO"));
}

// TIPOPRE: a service type's name, standard minutes and price.
registers::EntrySpec serviceTypeEntry() {
    registers::EntrySpec entry;
    entry.templateName = "TIPOPRE";
    entry.fields = {
        {.name = "TIPO", .control = ids::tipopre::kName, .picture = "@!", .valid = named},
        {.name = "MINUTI", .control = ids::tipopre::kMinutes, .picture = "@Z 99"},
        {.name = "PREZZO",
         .control = ids::tipopre::kPrice,
         .picture = "@EZ 999.99",
         .valid = [](const EntryForm& f) { return f.num("PREZZO") != 0; }},
    };
    entry.save.uniqueKeys = {{.field = "TIPO", .order = 1, .message = kDuplicateType}};
    return entry;
}

// TIPOABB: a subscription type's name, vouchers in the pack and pack price.
registers::EntrySpec subscriptionTypeEntry(double voucherValue) {
    registers::EntrySpec entry;
    entry.templateName = "TIPOABB";
    entry.fields = {
        {.name = "TIPO", .control = ids::tipoabb::kName, .picture = "@!", .valid = named},
        {.name = "BUONI",
         .control = ids::tipoabb::kVouchers,
         .picture = "999",
         .valid = [](const EntryForm& f) { return f.num("BUONI") != 0; }},
        {.name = "PREZZO",
         .control = ids::tipoabb::kPrice,
         .picture = "@E 999.99",
         .valid =
             [voucherValue](const EntryForm& f) {
                 return f.num("PREZZO") != 0 && multipleOfVoucher(f.num("PREZZO"), voucherValue);
             }},
    };
    entry.save.uniqueKeys = {{.field = "TIPO", .order = 1, .message = kDuplicateType}};
    return entry;
}

}  // namespace

void TIPIPRE() {
    try {
        ConfigScope settings = LoadConfig();
        RegisterTable table("TIPIPRE", {"TIPIPRE"});
        const registers::EntrySpec entry = serviceTypeEntry();
        registers::RegisterSpec spec;
        spec.templateName = "TIPIPRE";
        spec.columns = {
            {"TIPO", 180, Align::Left, registers::cellOf("TIPO")},
            {"MIN", 40, Align::Right,
             [](engine::WorkArea& a) { return ZSTR(a.get("MINUTI").num()); }},
            {"PREZZO", 0, Align::Right,
             [](engine::WorkArea& a) { return ENSTR(a.get("PREZZO").number()); }},
        };
        spec.entry = [&](bool lNew) { registers::runEntry(table, entry, lNew); };
        registers::runRegister(table, spec);
    } catch (const Abandon&) {
        // The register's recovery point: its table is closed on the way out.
    }
}

void TIPIABB() {
    try {
        ConfigScope settings = LoadConfig();
        const double voucherValue = CFG("CFG_PREZZO").num();
        RegisterTable table("TIPIABB", {"TIPIABB"});
        const registers::EntrySpec entry = subscriptionTypeEntry(voucherValue);
        registers::RegisterSpec spec;
        spec.templateName = "TIPIABB";
        spec.columns = {
            {"TIPO", 180, Align::Left, registers::cellOf("TIPO")},
            {"BUONI", 50, Align::Right,
             [](engine::WorkArea& a) { return registers::plainNumber(a.get("BUONI").num()); }},
            {"PREZZO", 58, Align::Right,
             [](engine::WorkArea& a) { return ENSTR(a.get("PREZZO").number()); }},
            {"", 0, Align::Left, nullptr},
        };
        spec.entry = [&](bool lNew) { registers::runEntry(table, entry, lNew); };
        registers::runRegister(table, spec);
    } catch (const Abandon&) {
        // The register's recovery point: its table is closed on the way out.
    }
}

}  // namespace velt
