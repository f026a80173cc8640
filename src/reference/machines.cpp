// The machine register, its entry dialog and the lamp maintenance.
#include <string>

#include "reference/reference.h"
#include "registers/register.h"
#include "ui/get.h"
#include "util/failure.h"
#include "util/messages.h"

namespace velt {

using registers::Align;
using registers::EntryForm;
using registers::RegisterTable;
using registers::Shown;

namespace {

// MACCHINA: name, lamp life in hours, minutes left and notes of one machine.
registers::EntrySpec machineEntry() {
    registers::EntrySpec entry;
    entry.templateName = "MACCHINA";
    entry.fields = {
        {.name = "MACCHINA",
         .control = ids::macchina::kName,
         .picture = "@!",
         .valid = [](const EntryForm& f) { return !registers::blank(f.text("MACCHINA")); }},
        {.name = "DURATA",
         .control = ids::macchina::kHours,
         .picture = "9999",
         .valid = [](const EntryForm& f) { return f.num("DURATA") != 0; }},
        {.name = "RESIDUI",
         .control = ids::macchina::kMinutes,
         .picture = "999999",
         .valid = [](const EntryForm& f) { return f.num("RESIDUI") <= f.num("DURATA") * 60; }},
        {.name = "NOTE", .control = ids::macchina::kNotes, .kind = Shown::Memo},
    };
    // Leaving the hours with no minutes yet proposes the full lamp life.
    entry.bind = [](EntryForm& form, TDialog& dlg) {
        TControl* hours = form.control("DURATA");
        hours->bLostFocus = [&form, &dlg, hours] {
            hours->commit();
            if (form.num("RESIDUI") == 0) {
                form.set("RESIDUI", Value(form.num("DURATA") * 60));
                dlg.Refresh();
            }
        };
    };
    entry.save.uniqueKeys = {
        {.field = "MACCHINA", .order = 1, .message = "Macchina gi\xE0 presente."}};
    return entry;
}

// The lamps were replaced: the balance goes back to the full lamp life, under the row lock.
void MANUTENZIONE(RegisterTable& table) {
    if (!table.hasRow()) return;
    if (!POPMSG(std::string("Confermi la manutenzione?"), msg::kYesNo).logical()) return;
    table.lockCurrentForEdit();
    table->put("RESIDUI", Value(table->get("DURATA").num() * 60));
    table.commitAndUnlock();
}

std::string plainField(engine::WorkArea& a, const char* field) {
    return registers::plainNumber(a.get(field).num());
}

}  // namespace

void MACCHINE() {
    try {
        RegisterTable table("MACCHINE", {"MACCHINE"});
        const registers::EntrySpec entry = machineEntry();
        registers::RegisterSpec spec;
        spec.templateName = "MACCHINE";
        spec.columns = {
            {"MACCHINA", 281, Align::Left, registers::cellOf("MACCHINA")},
            {"DURATA", 60, Align::Right,
             [](engine::WorkArea& a) { return plainField(a, "DURATA"); }},
            {"RESIDUI", 60, Align::Right,
             [](engine::WorkArea& a) { return plainField(a, "RESIDUI"); }},
            {"", 0, Align::Left, nullptr},
        };
        spec.entry = [&](bool lNew) { registers::runEntry(table, entry, lNew); };
        spec.extraButtons = {
            {.id = ids::macchine::kMaintenance, .action = [&] { MANUTENZIONE(table); }}};
        registers::runRegister(table, spec);
    } catch (const Abandon&) {
        // The register's recovery point: its table is closed on the way out.
    }
}

}  // namespace velt
