// What every register shares, and how a register is written.
//
// A register is a list of the rows of one table with buttons to add, change and delete them,
// and an entry dialog for one row. Its code states only what is particular to it:
//
//     void MACCHINE() {
//         try {
//             registers::RegisterTable table("MACCHINE", {"MACCHINE"});  // own work area
//             registers::EntrySpec entry;              // the entry dialog, once per register
//             entry.templateName = "MACCHINA";
//             entry.fields = {                         // field, control, picture, rules
//                 {.name = "MACCHINA", .control = ids::macchina::kName, .picture = "@!",
//                  .valid = [](const EntryForm& f) { return !blank(f.text("MACCHINA")); }},
//                 {.name = "NOTE", .control = ids::macchina::kNotes, .kind = Shown::Memo},
//             };
//             entry.save.uniqueKeys = {{"MACCHINA", 1, "Macchina gi\xE0 presente."}};
//             registers::RegisterSpec spec;            // the register dialog
//             spec.templateName = "MACCHINE";
//             spec.columns = {{"MACCHINA", 281, Align::Left, cellOf("MACCHINA")}};
//             spec.entry = [&](bool lNew) { registers::runEntry(table, entry, lNew); };
//             registers::runRegister(table, spec);
//         } catch (const Abandon&) {
//             // the register's recovery point: the table is closed on the way out
//         }
//     }
//
// The framework loads the form's values (blank ones for a new row), binds the controls, marks
// the form changed, runs the closing check, and saves in the order every register follows:
// the register's own check, disk check, whole-table lock, unique keys (each refused with its
// message), append or row lock and undelete, the before-write hook, the fields written back,
// flush, re-read, unlock, the after-write hook. A refused save shows the form again with the
// typed values. Deleting asks "Confermi la cancellazione?" and runs the delete hook before the
// row is marked deleted. A register limited to a range calls `table.setRange`; a search sets a
// view with `table.setView`; further buttons carry their own enabled rules.
#pragma once

#include "registers/entry_form.h"
#include "registers/register_dialog.h"
#include "registers/register_table.h"
#include "ui/control_ids.h"

namespace velt::registers {

// A column cell that shows a stored field as it is.
inline std::function<std::string(engine::WorkArea&)> cellOf(std::string field) {
    return [field = std::move(field)](engine::WorkArea& a) { return a.get(field).text(); };
}

// True when the text is empty or only blanks.
inline bool blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace velt::registers
