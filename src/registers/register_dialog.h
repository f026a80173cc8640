// The register dialog: the rows of the register's table in a table browse (control 101) with
// "&Chiudi" 201, "&Aggiungi" 202, "&Modifica" 203, "&Elimina" 204 and the register's own
// further buttons. Every button's enabled rule is evaluated when the dialog opens and after
// every press; every action ends by redrawing the list around the current row and recomputing
// the title. Double click or Enter on a row does what "&Modifica" does, under the same rule. A
// failure abandoned inside an action closes the register (its recovery point); the caller's
// `RegisterTable` then closes the table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "registers/register_table.h"
#include "ui/browse.h"
#include "ui/dialog.h"

namespace velt::registers {

enum class Align { Left, Right, Centre };

struct RegisterColumn {
    std::string header{};
    int width = 0;  // pixels; 0 on the last column: the rest of the list's width
    Align align = Align::Left;
    std::function<std::string(engine::WorkArea&)> cell{};  // nullptr: an empty cell
};

struct RegisterButton {
    int id = 0;
    std::function<void()> action{};
    std::function<bool()> when{};  // further enabled rule (nullptr: none)
    bool needsRow = true;          // enabled only while the list has a current row
};

struct RegisterSpec {
    std::string templateName{};
    // The title, recomputed on opening and after every press; nullptr keeps the template's.
    std::function<std::string()> title{};
    std::vector<RegisterColumn> columns{};
    // The entry dialog: true adds a row, false edits the current one.
    std::function<void(bool lNew)> entry{};
    // Further rules of "&Modifica" (and double click, Enter) and of "&Elimina", besides a row.
    std::function<bool()> canModify{};
    std::function<bool()> canDelete{};
    // Runs once "Confermi la cancellazione?" was answered OK, before the row is marked deleted;
    // false keeps the row (the hook has told the operator why, or a failure did).
    std::function<bool()> beforeDelete{};
    std::vector<RegisterButton> extraButtons{};
    // Further controls of the register dialog (totals), bound once before it opens.
    std::function<void(TDialog&, TWBrowse&)> bind{};
    // After every press, before the list is redrawn (totals recomputed).
    std::function<void()> afterPress{};
};

// Shows the register modally over `table` and returns when it is closed.
void runRegister(RegisterTable& table, const RegisterSpec& spec);

// "Confermi la cancellazione?"; on OK runs `beforeDelete` (when given) and, unless it refuses,
// marks the current row deleted and moves to the row that followed it. A beep and false when
// there is no current row.
bool deleteRow(RegisterTable& table, const std::function<bool()>& beforeDelete = {});

// A stored number as plain digits, without leading blanks (negative numbers keep their sign).
std::string plainNumber(double value);

}  // namespace velt::registers
