// The table of a register: opened shared in a work area of its own under a fresh alias, with its
// index files added (the first is the active order), closed again on every way out with the
// caller's work area made current. It also carries the steps of a save and a delete in the order
// every register follows (disk check, whole-table lock, unique-key test, append or row lock and
// undelete, write, flush, re-read, unlock), an optional range on the active order and an
// optional filtered view. The register dialogs never touch the engine themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/access.h"
#include "data/engine/work_area.h"

namespace velt::registers {

class RegisterTable {
  public:
    // Opens `table` shared and adds each of `indexes` in turn; the first becomes the active order.
    explicit RegisterTable(const std::string& table, const std::vector<std::string>& indexes = {});

    engine::WorkArea& area() { return table_.table(); }
    engine::WorkArea* operator->() { return &table_.table(); }
    // Makes this table's work area current (the access layer works on the current one).
    void select() { table_.select(); }
    const std::string& alias() { return area().alias(); }

    // The list has a current row.
    bool hasRow() { return !area().eof() && area().recno() != 0; }

    // Limits the active order to the keys from `low` to `high` (compared over each bound's own
    // length) and goes to the first row within them.
    void setRange(const std::string& low, const std::string& high);
    // Shows only the rows `filter` accepts, in the active order within its range, on the first
    // of them; replaces a view set before. `low` and `high`, when given, are keys of the active
    // order outside which the filter accepts nothing, and `within`, when given, is what the
    // filter asks of a row whose key lies between them (empty: nothing more). When the table has
    // no range of its own and few keys lie between them, only those rows are read, and tested
    // by `within`; otherwise every row is tested by `filter`.
    void setView(engine::ConditionFunction filter, std::optional<std::string> low = std::nullopt,
                 std::optional<std::string> high = std::nullopt,
                 std::optional<engine::ConditionFunction> within = std::nullopt);
    // Back to every row of the active order within its range, on the first one.
    void clearView();
    bool hasView();
    // Rows the list shows now (within the range, and the view when one is set).
    std::uint64_t shownCount();
    // Rows of the register's own order within its range, a view ignored: what the list shows
    // without a search (the second count of a title "n di m").
    std::uint64_t totalCount();

    // True when the current folder's disk is missing or has less than 8192 bytes free; the
    // operator has been told which ("Disco non pronto." / "Spazio sul disco insufficiente.").
    bool diskFull();
    // The whole-table lock, waited for as long as needed.
    void lockTable();
    // True when `key` is a key of order `order` (1-based), range and view ignored. The key is
    // compared as given, over its own length: give it at the index's full width for an exact
    // match. The current row and the active order are left as they were.
    bool isDuplicate(int order, const std::string& key);
    // A new blank row, current and locked (the whole-table lock stays held).
    void appendRow();
    // The current row locked and read afresh, its deleted mark cleared, so that a row another
    // station deleted meanwhile comes back with the new values.
    void lockCurrentForEdit();
    // Writes the row to disk, re-reads it and releases every lock of the table.
    void commitAndUnlock();
    // Releases every lock of the table without writing anything new.
    void unlock();
    // Marks the current row deleted under the table lock and moves to the row that followed it.
    void deleteCurrent();

  private:
    ScopedTable table_;
};

}  // namespace velt::registers
