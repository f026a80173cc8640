/*
 * Table handling over the work-area engine: opening that waits while another station holds a
 * table, closing together with the area's view index file, adding and building indexes, locks,
 * appends and deletions, the next customer code, key counts and the duplicate test, plus scope
 * guards for the current area. Most calls act on the current work area. One static state holds the
 * folder set by SETTEMP and a condition that ORDCONDSET leaves for the next ORDBUILD to take.
 * DBOPEN, ORDADD and ORDBUILD register the catalogue keys before touching any index. A view file
 * is named 0x7F, "VIEW", the area number and ".NTX", in the process's temporary folder.
 */
#include "data/access.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "data/convert.h"
#include "data/disk.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/files.h"
#include "data/wait.h"
#include "util/failure.h"
#include "util/messages.h"
#include "util/neterr.h"
#include "util/procedure_frame.h"
#include "util/process_temp.h"
#include "util/prompt.h"

namespace velt {

using engine::WorkArea;
using engine::WorkAreas;

namespace {

// Set by ORDCONDSET and used by the next ORDBUILD only; useCurrent makes the build follow the
// active order.
struct PendingCondition {
    std::string text;
    engine::ConditionFunction predicate;
    bool useCurrent = false;
};

// The folder named by SETTEMP and at most one pending build condition.
struct LayerState {
    std::string tempFolder;
    std::optional<PendingCondition> condition;
};

LayerState& state() {
    static LayerState s;
    return s;
}

// ".NTX" when the file-name part has no ".".
std::string indexFile(const std::string& cIndex) {
    // Only the name part is checked, so a dot in a folder name does not count: "DATI.OLD/CLIENTI"
    // gets ".NTX", "CLIENTI.IDX" does not.
    std::string path = nativePath(cIndex);
    if (namePart(path).find('.') == std::string::npos) path += ".NTX";
    return path;
}

// Strips every exact "FIELD -> " so stored and registered key texts match: "FIELD -> CLIENTE"
// becomes "CLIENTE".
std::string removeFieldArrows(std::string text) {
    static const std::string arrow = "FIELD -> ";
    for (size_t at; (at = text.find(arrow)) != std::string::npos;) text.erase(at, arrow.size());
    return text;
}

// A path starting with "/" stays as it is; any other path is taken from the current folder.
std::string fullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    return currentFolder() + "/" + path;
}

}  // namespace

// Runs once per process; later calls return at once. Each catalogue key is filed under its
// arrow-free text, and the index condition text under the not-deleted test.
void registerCatalogueKeys() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const auto& index : indexCatalogue())
        WorkArea::registerKey(removeFieldArrows(index.keyText), catalogueKey(index));
    WorkArea::registerCondition(kIndexCondition, notDeleted());
}

engine::KeyFunction catalogueKey(const CatalogueIndex& index) {
    // The key text is padded with spaces or cut to the index's width: "ROSSI" with width 40
    // becomes 40 characters.
    return [key = index.key, width = index.keyWidth](WorkArea& area) {
        std::string text = key([&](const std::string& field) { return area.get(field); });
        text.resize(static_cast<size_t>(width), ' ');
        return Value(text);
    };
}

engine::ConditionFunction notDeleted() {
    return [](WorkArea& area) { return !area.deleted(); };
}

// --- opening and closing ----------------------------------------------------------------------

void DBOPEN(bool lNewArea, const std::string& cTable, const std::string& cAlias, bool lShared,
            bool lReadOnly) {
    const ProcedureFrame frame;
    registerCatalogueKeys();
    // The message shown now is noted so it can come back after the wait box.
    std::optional<std::string> noted = CURMSG();
    if (lNewArea) WorkAreas::select(0);
    WorkArea& area = WorkAreas::current();
    engine::OpenOptions options{cAlias, lShared, lReadOnly};
    const std::string path = nativePath(cTable);
    // First try; when it opens at once, no wait box is shown.
    if (area.open(path, options)) return;

    // Another station holds the table: wait for it, keeping the screen alive.
    POPMSG();
    PopMsgOptions box;
    // An exclusive open asks for every terminal to be switched off, under the caption
    // "Attenzione"; a shared one reports a system operation.
    if (!lShared) box.caption = "Attenzione";
    POPMSG(std::string(lShared ? "E' in corso un'operazione di sistema..."
                               : "Spegnere tutti i terminali..."),
           std::nullopt, box);
    // Retries with no limit, handling screen events and pausing between tries.
    while (!area.open(path, options)) {
        prompt().processEvents();
        pauseBetweenTries();
    }
    POPMSG();
    if (noted) POPMSG(*noted);
}

void closeWorkArea(int number) {
    WorkArea& area = WorkAreas::area(number);
    if (area.isOpen()) area.close();
    // No view was built while the process has no temporary folder there.
    const std::string folder = madeProcessTempFolder(nativePath(SETTEMP()));
    // Deleted even when the area was not open; this is the same name viewFileName gives.
    if (!folder.empty()) ::unlink((folder + "\x7FVIEW" + std::to_string(number) + ".NTX").c_str());
}

// With an alias it closes that area, and does nothing when no area has it; without one it closes
// the current area only if open. The caller's area is current again afterwards.
void DBCLOSE(const std::string& cAlias) {
    const ProcedureFrame frame;
    int current = WorkAreas::currentNumber();
    int target = current;
    if (!cAlias.empty()) {
        WorkArea* area = WorkAreas::find(cAlias);
        if (!area) return;
        target = area->number();
    } else if (!WorkAreas::current().isOpen()) {
        return;
    }
    closeWorkArea(target);
    WorkAreas::select(current);
}

void CLOSEALL() {
    const ProcedureFrame frame;
    // Runs whether closeAll succeeds or throws, so the view files go in both cases; the rethrow
    // keeps the failure.
    auto deleteViewFiles = [] {
        std::string folder = madeProcessTempFolder(nativePath(SETTEMP()));
        if (folder.empty()) return;
        for (const auto& name : WILDEXP({folder + "\x7FVIEW*.NTX"}))
            ::unlink((folder + name).c_str());
    };
    try {
        WorkAreas::closeAll();
    } catch (...) {
        deleteViewFiles();
        throw;
    }
    deleteViewFiles();
}

void ORDADD(const std::string& cIndex) {
    const ProcedureFrame frame;
    registerCatalogueKeys();
    WorkAreas::current().addIndex(indexFile(cIndex));
}

void ORDCONDSET(const std::string& cCondition, engine::ConditionFunction bCondition,
                bool lUseCurrent) {
    // Only stored; it replaces any earlier pending condition.
    state().condition = PendingCondition{cCondition, std::move(bCondition), lUseCurrent};
}

void ORDBUILD(const std::string& cIndex, const std::string& cTag, const std::string& cKeyText,
              engine::KeyFunction bKey, bool lUnique) {
    const ProcedureFrame frame;
    registerCatalogueKeys();
    // Moving leaves the optional engaged, so reset is needed or the next build would take an empty
    // condition.
    std::optional<PendingCondition> condition = std::move(state().condition);
    state().condition.reset();
    engine::IndexSpec spec;
    spec.file = indexFile(cIndex);
    spec.tag = cTag;
    spec.keyText = removeFieldArrows(cKeyText);
    spec.key = bKey;
    spec.unique = lUnique;
    // Files of the process's temporary folder (views) are made new, never through a link.
    const std::string own = madeProcessTempFolder(nativePath(SETTEMP()));
    // A prefix test: an index file inside the process's own temporary folder.
    spec.newFileOnly = !own.empty() && spec.file.rfind(own, 0) == 0;
    if (condition) {
        spec.conditionText = condition->text;
        spec.condition = condition->predicate;
        spec.fromActiveOrder = condition->useCurrent;
        // A condition given only as the index condition text gets the not-deleted predicate.
        if (!spec.condition && spec.conditionText == kIndexCondition) {
            spec.condition = notDeleted();
            spec.conditionIsText = true;
        }
    }
    // Filed under its key text so a later open of this index file finds the key function.
    WorkArea::registerKey(spec.keyText, bKey);
    WorkAreas::current().createIndex(spec);
    // The predicate only decides which rows the build takes. The engine files it under the
    // condition text, yet a view is built with its filter and stored as "!DELETED()": every
    // index file opened later must be kept by what its stored condition says.
    if (condition && condition->text == kIndexCondition)
        WorkArea::registerCondition(kIndexCondition, notDeleted());
}

std::vector<std::string> ORDLIST() {
    std::vector<std::string> out;
    WorkArea& area = WorkAreas::current();
    if (!area.isOpen()) return out;
    // Orders are numbered from 1; each file is given as a full path.
    for (int n = 1; n <= area.orderCount(); ++n) out.push_back(fullPath(area.orderFile(n)));
    return out;
}

std::vector<std::string> ORDLIST(const std::string& cWithout) {
    // Compared as ASCII upper case after the name case and the ".NTX" rule, so "clienti" leaves
    // out ".../CLIENTI.NTX".
    std::string without = upperAscii(fullPath(engine::applyNameCase(indexFile(cWithout))));
    std::vector<std::string> out;
    for (const auto& file : ORDLIST())
        if (upperAscii(file) != without) out.push_back(file);
    return out;
}

std::vector<std::string> ORDLIST(const std::vector<std::string>& aOpen) {
    // Adds each file as an order and always returns an empty list.
    for (const auto& file : aOpen) ORDADD(file);
    return {};
}

std::string ORDBAGNAME(int nOrder) {
    WorkArea& area = WorkAreas::current();
    // A closed area or an order outside 1..count gives an empty name.
    if (!area.isOpen() || nOrder < 1 || nOrder > area.orderCount()) return {};
    return fullPath(area.orderFile(nOrder));
}

void DBGEN(const std::string& cTable, const std::vector<FieldSpec>& aFields, double nMinFree) {
    const ProcedureFrame frame;
    std::string path = nativePath(cTable);
    std::string folder = folderPart(path);
    // Abandons before creating when the folder lacks nMinFree; a path with no folder part checks
    // the current folder.
    if (ISFULL(folder.empty() ? currentFolder() : folder, nMinFree)) throw Abandon();
    std::vector<engine::FieldDef> fields;
    for (const auto& f : aFields) fields.push_back({f.name, f.type, f.width, f.decimals});
    engine::createTable(path, fields);
}

std::string GETNEWALIAS() {
    char text[16];
    // The lowest free area number in three digits: area 7 gives "ALIAS007".
    std::snprintf(text, sizeof text, "ALIAS%03d", WorkAreas::lowestFree());
    return text;
}

std::string SETTEMP() {
    return state().tempFolder;
}

std::string SETTEMP(const std::string& cFolder) {
    state().tempFolder = cFolder;
    return state().tempFolder;
}

std::string viewFileName(int workArea) {
    return processTempFolder(nativePath(SETTEMP())) + "\x7FVIEW" + std::to_string(workArea) +
           ".NTX";
}

// --- locks, rows and counts -------------------------------------------------------------------

void DBLOCK(bool lRow) {
    const ProcedureFrame frame;
    WorkArea& area = WorkAreas::current();
    // A row lock with no current row does nothing; any other lock is retried until it succeeds.
    if (lRow && (area.eof() || area.recno() == 0)) return;
    waitWhileBusy([&] { return lRow ? area.lockRow() : area.lockTable(); });
}

void DBAPP() {
    const ProcedureFrame frame;
    WorkArea& area = WorkAreas::current();
    // The table lock comes first, the append is retried while NETERR reports a failure, and the
    // new row is then locked too.
    DBLOCK(false);
    waitWhileBusy([&] {
        NETERR(false);
        area.append();
        return !NETERR();
    });
    DBLOCK(true);
}

void DBDEL(bool lCommit) {
    const ProcedureFrame frame;
    WorkArea& area = WorkAreas::current();
    if (area.eof() || area.recno() == 0) return;
    DBLOCK(false);
    // The next row is found before the mark, so the area ends on the row after the deleted one, or
    // at the end when it was the last.
    std::uint32_t here = area.recno();
    area.skip(1);
    std::uint32_t next = area.eof() ? 0 : area.recno();
    area.goTo(here);
    area.markDeleted();
    if (lCommit) {
        area.flush();
        area.goTo(here);
    }
    area.goTo(next);
    // Releases every lock, the table lock taken above included.
    area.unlockAll();
}

bool DELREC() {
    WorkArea& area = WorkAreas::current();
    if (area.eof() || area.recno() == 0) {
        prompt().beep(440, 55);
        return false;
    }
    // Deletes only when the operator confirms.
    if (!POPMSG(std::string("Confermi la cancellazione?"), msg::kOkCancel).logical()) return false;
    DBDEL();
    return true;
}

std::string NEXTCODE(bool lLock) {
    const ProcedureFrame frame;
    WorkArea& area = WorkAreas::current();
    std::uint32_t noted = area.eof() ? 0 : area.recno();
    if (lLock) DBLOCK(false);
    int order = area.order();
    // Natural order from the last row backwards, skipping blank codes. Empty table: last is 0 and
    // the code is "1" padded to "         1"; after "        41" it is "        42".
    area.setOrder(0);
    area.goBottom();
    while (!area.eof() && trimBlanks(area.get("CODICE").text()).empty()) {
        area.skip(-1);
        if (area.bof()) break;
    }
    double last = area.eof() ? 0 : readNumber(area.get("CODICE").text());
    std::string code = std::to_string(static_cast<long long>(last) + 1);
    if (code.size() < 10) code.insert(0, 10 - code.size(), ' ');
    area.setOrder(order);
    area.goTo(noted);
    // With lLock the table lock stays and the row the area was on is locked too; without it every
    // lock is released.
    if (lLock)
        DBLOCK(true);
    else
        area.unlockAll();
    return code;
}

double TOTREC(bool lFirstOrder) {
    const ProcedureFrame frame;
    WorkArea& area = WorkAreas::current();
    std::optional<std::string> low = area.rangeLow(), high = area.rangeHigh();
    int order = area.order();
    // With lFirstOrder the range read before is laid on order 1, the keys counted, then the
    // previous order set back.
    if (lFirstOrder) area.setOrder(1);
    if (low || high) area.setRange(low, high);
    double count = static_cast<double>(area.keyCount());
    if (lFirstOrder) area.setOrder(order);
    return count;
}

bool ISDUP(const std::string& cKey, int nOrder) {
    const ProcedureFrame frame;
    WorkArea& area = WorkAreas::current();
    std::uint32_t noted = area.eof() ? 0 : area.recno();
    int order = area.order();
    // An order that cannot be set gives false and nothing is changed.
    if (!area.setOrder(nOrder)) return false;
    std::optional<std::string> low = area.rangeLow(), high = area.rangeHigh();
    area.setRange(std::nullopt, std::nullopt);
    // The range is lifted so the whole order is searched, with the key in upper case; range, order
    // and row are then put back.
    bool found = area.seek(Value(upperAscii(cKey)));
    area.setRange(low, high);
    area.setOrder(order);
    area.goTo(noted);
    return found;
}

// --- scope guards -----------------------------------------------------------------------------

KeepWorkArea::KeepWorkArea() : saved_(WorkAreas::currentNumber()) {}
// Makes the area noted at construction current again, whatever was selected in between.
KeepWorkArea::~KeepWorkArea() {
    WorkAreas::select(saved_);
}

ScopedTable::ScopedTable(const std::string& cTable, const std::string& cAlias, bool lShared,
                         bool lReadOnly) {
    DBOPEN(true, cTable, cAlias, lShared, lReadOnly);
    // The number is noted after the open, so the destructor closes exactly this area even if the
    // current one changes.
    area_ = WorkAreas::currentNumber();
}

ScopedTable::~ScopedTable() {
    // The destructor lets no exception out.
    try {
        closeWorkArea(area_);
    } catch (...) {
        // A failure while closing has been reported by the failure handler already.
    }
}

engine::WorkArea& ScopedTable::table() {
    return WorkAreas::area(area_);
}
void ScopedTable::select() {
    WorkAreas::select(area_);
}

}  // namespace velt
