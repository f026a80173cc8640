// The register's table: its own work area and the locking steps of a save, delegated to the
// table access layer so that every register waits, retries and reports as the layer does.
#include "registers/register_table.h"

#include <cassert>

#include "data/disk.h"
#include "data/views.h"

namespace velt::registers {

RegisterTable::RegisterTable(const std::string& table, const std::vector<std::string>& indexes)
    : table_(table, GETNEWALIAS()) {
    for (const std::string& index : indexes) ORDADD(index);
}

void RegisterTable::setRange(const std::string& low, const std::string& high) {
    area().setRange(low, high);
    area().goTop();
}

void RegisterTable::setView(engine::ConditionFunction filter, std::optional<std::string> low,
                            std::optional<std::string> high,
                            std::optional<engine::ConditionFunction> within) {
    select();
    if (HASVIEW()) DBCLEARVIEW();
    engine::WorkArea& a = area();
    const bool ownRange = a.rangeLow() || a.rangeHigh();
    if ((low || high) && !ownRange && a.order() != 0) {
        const int own = a.order();
        a.setRange(low, high);
        // Reading rows by key costs about this many times a row of a pass over the whole table.
        constexpr std::uint64_t kKeyedReadCost = 16;
        if (a.keyCount() * kKeyedReadCost <= a.rowCount()) {
            DBSETVIEW(within ? std::move(*within) : std::move(filter), {}, std::nullopt,
                      std::nullopt, false, true);
            // The view holds the same rows as a view of the whole order: neither keeps the range.
            const int view = a.order();
            a.setRange(std::nullopt, std::nullopt);
            a.setOrder(own);
            a.setRange(std::nullopt, std::nullopt);
            a.setOrder(view);
            a.goTop();
            return;
        }
        a.setRange(std::nullopt, std::nullopt);
    }
    // Over the whole table in physical order, or along the register's own range.
    DBSETVIEW(std::move(filter), {}, std::nullopt, std::nullopt, false, ownRange);
}

void RegisterTable::clearView() {
    select();
    if (HASVIEW()) DBCLEARVIEW();
}

bool RegisterTable::hasView() {
    select();
    return HASVIEW();
}

std::uint64_t RegisterTable::shownCount() {
    return area().keyCount();
}

std::uint64_t RegisterTable::totalCount() {
    engine::WorkArea& a = area();
    const int active = a.order();
    if (active == 0) return a.keyCount();
    // The register's own order is the first one opened; a view is added after it.
    a.setOrder(1);
    const std::uint64_t total = a.keyCount();
    a.setOrder(active);
    return total;
}

bool RegisterTable::diskFull() {
    return ISFULL(currentFolder());
}

void RegisterTable::lockTable() {
    select();
    DBLOCK(false);
}

bool RegisterTable::isDuplicate(int order, const std::string& key) {
    engine::WorkArea& a = area();
    const std::uint32_t noted = a.eof() ? 0 : a.recno();
    const int active = a.order();
    if (!a.setOrder(order)) return false;
    const std::optional<std::string> low = a.rangeLow(), high = a.rangeHigh();
    a.setRange(std::nullopt, std::nullopt);
    const bool found = a.seek(Value(key));
    a.setRange(low, high);
    a.setOrder(active);
    a.goTo(noted);
    return found;
}

void RegisterTable::appendRow() {
    select();
    DBAPP();
}

void RegisterTable::lockCurrentForEdit() {
    assert(hasRow());
    select();
    const std::uint32_t recno = area().recno();
    DBLOCK(true);
    area().goTo(recno);
    area().recall();
}

void RegisterTable::commitAndUnlock() {
    area().flush();
    area().goTo(area().recno());
    area().unlockAll();
}

void RegisterTable::unlock() {
    area().unlockAll();
}

void RegisterTable::deleteCurrent() {
    assert(hasRow());
    select();
    DBDEL();
}

}  // namespace velt::registers
