/*
 * Keeps one process-wide table of numbered work areas, each built on first access, plus a
 * current-area number that starts at 1. Selection by number or by alias moves that number; number
 * 0 picks the lowest free area and skips the semaphore area. Alias lookup looks only at open areas
 * and ignores letter case. closeAll tries every area even after a failure, resets the current area
 * to 1 and rethrows the first error. The file also derives table and memo paths, creates a table
 * together with its memo file, and tests whether a file is held through its share lock region.
 */
#include "data/engine/work_areas.h"

#include <strings.h>

#include <map>
#include <memory>

#include "data/engine/engine_failure.h"
#include "data/engine/lock_scheme.h"
#include "data/engine/memo_file.h"
#include "data/engine/os_file.h"
#include "data/engine/settings.h"

namespace velt::engine {
namespace {

// Keyed by area number, so find and openAreas walk the areas in ascending number.
struct Registry {
    std::map<int, std::unique_ptr<WorkArea>> areas;
    int current = 1;
};

Registry& registry() {
    // Function-local static, built on first use; the areas live until the program ends.
    static Registry r;
    return r;
}

bool sameAlias(std::string_view a, std::string_view b) {
    // Lengths are compared first so strncasecmp covers exactly the alias characters, since a
    // string_view need not be null-terminated.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

WorkArea& WorkAreas::area(int number) {
    if (number < 1 || number > kMaxArea) {
        raiseFatal(engineFailure(gen::kArgument, sub::kArgument, "area di lavoro non valida", {},
                                 std::to_string(number)));
    }
    // operator[] inserts an empty slot that is filled at once, so a valid number never yields a
    // missing area.
    auto& slot = registry().areas[number];
    if (!slot) slot = std::make_unique<WorkArea>(number);
    return *slot;
}

WorkArea& WorkAreas::current() {
    return area(registry().current);
}

int WorkAreas::currentNumber() {
    return registry().current;
}

int WorkAreas::lowestFree() {
    for (int n = 1; n <= kMaxArea; ++n) {
        if (n == kSemaphoreArea) continue;
        auto it = registry().areas.find(n);
        // An area never created counts as free, and so does one that was created and later closed.
        if (it == registry().areas.end() || !it->second->isOpen()) return n;
    }
    raiseFatal(engineFailure(gen::kLimit, sub::kArgument, "nessuna area di lavoro libera", {}, {}));
}

int WorkAreas::select(int number) {
    if (number == 0) number = lowestFree();
    // The range check runs before current changes, so an invalid number leaves the selection as it
    // was.
    area(number);
    registry().current = number;
    return number;
}

WorkArea* WorkAreas::find(std::string_view alias) {
    for (auto& [n, a] : registry().areas) {
        // Closed areas are skipped, so an alias that a closed area still carries never matches.
        if (a->isOpen() && sameAlias(a->alias(), alias)) return a.get();
    }
    return nullptr;
}

bool WorkAreas::select(std::string_view alias) {
    WorkArea* a = find(alias);
    if (!a) return false;
    registry().current = a->number();
    return true;
}

std::vector<int> WorkAreas::openAreas() {
    std::vector<int> out;
    for (auto& [n, a] : registry().areas) {
        if (a->isOpen()) out.push_back(n);
    }
    return out;
}

void WorkAreas::closeAll() {
    std::exception_ptr first;
    for (auto& [n, a] : registry().areas) {
        try {
            a->close();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    // Reset only after every area was tried, even if some of them threw.
    registry().current = 1;
    if (first) std::rethrow_exception(first);
}

bool WorkAreas::aliasInUse(std::string_view alias, int except) {
    WorkArea* a = find(alias);
    // except lets an area reuse its own alias without counting it as taken.
    return a && a->number() != except;
}

std::string tablePath(const std::string& name) {
    return applyNameCase(withDefaultExtension(name, ".DBF"));
}

std::string memoPath(const std::string& tablePath) {
    return applyNameCase(withExtension(tablePath, settings().memoExtension));
}

void createTable(const std::string& path, const std::vector<FieldDef>& fields,
                 MemoFormat memoFormat) {
    const std::string file = tablePath(path);
    bool hasMemo = false;
    for (const FieldDef& f : fields) hasMemo = hasMemo || f.type == 'M' || f.type == 'm';
    // Each file appears whole; the data file last, because its name is what makes the table
    // exist: a creation cut short leaves no table without its memo file.
    const std::string memo = memoPath(file);
    // The memo file uses DBase3 layout only when that is asked for, and FoxPro for every other
    // format.
    if (hasMemo)
        MemoFile::create(
            memo, memoFormat == MemoFormat::DBase3 ? MemoFormat::DBase3 : MemoFormat::FoxPro);
    try {
        DbfFile::create(file, fields, memoFormat);
    } catch (...) {
        // The new memo file holds nothing: no memo file without its table is left behind.
        if (hasMemo) OsFile::remove(memo);
        throw;
    }
}

bool isFileInUse(const std::string& path) {
    OsFile f;
    int err = f.open(path, OsFile::Access::ReadWrite);
    // Falls back to read-only so a file without write permission can still be tested; a file that
    // cannot be opened at all counts as not in use.
    if (err != 0) err = f.open(path, OsFile::Access::ReadOnly);
    if (err != 0) return false;
    return f.wouldConflict(lockscheme::kShareOffset, lockscheme::kShareLength, true);
}

}  // namespace velt::engine
