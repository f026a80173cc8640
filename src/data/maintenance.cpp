#include "data/maintenance.h"

#include "data/access.h"
#include "data/catalogue.h"
#include "data/check.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/files.h"
#include "util/failure.h"
#include "util/messages.h"

namespace velt {

using engine::WorkAreas;

namespace {

// Shows what was found after the rows the header of `table` counts, when anything was.
void reportUncounted(const std::string& table, std::uint32_t counted,
                     const engine::DbfFile::Uncounted& found) {
    std::string text;
    const std::string file = "Il file " + table + ".DBF ";
    if (found.rows > 0)
        text += file + "conteneva " + uncountedRowsText(found.rows, counted) + ":;" +
                (found.rows == 1 ? "\xE8 stata recuperata." : "sono state recuperate.");
    if (found.tornBytes > 0)
        text += std::string(text.empty() ? "" : ";") + file + "terminava con " +
                tornBytesText(found.tornBytes) + ":;" +
                (found.tornBytes == 1 ? "\xE8 stato scartato." : "sono stati scartati.");
    if (!text.empty()) POPMSG(text, msg::kInfo);
}

}  // namespace

void maintainTable(const CatalogueTable& table) {
    DBOPEN(false, table.name, {}, false);
    // Rows a lost count update left after the counted ones are kept, not cut off.
    const std::uint32_t counted = WorkAreas::current().rowCount();
    reportUncounted(table.name, counted, WorkAreas::current().recoverUncountedRows());
    // The index files go in the same step as the old rows: a stop before they are built again
    // leaves them missing, which the next start repairs, never pointing at rows that moved.
    std::vector<std::string> indexFiles;
    for (const auto& name : table.indexes)
        indexFiles.push_back(engine::applyNameCase(nativePath(name) + ".NTX"));
    WorkAreas::current().pack(indexFiles);
    for (const auto& name : table.indexes) {
        const CatalogueIndex* index = findIndex(name);
        ORDCONDSET(kIndexCondition, notDeleted());
        ORDBUILD(index->name, {}, index->keyText, catalogueKey(*index));
    }
}

void MANUTENZIONE(bool lConfirm) {
    if (lConfirm &&
        !POPMSG(
             std::string("La manutenzione potrebbe;richiedere del tempo.;Confermi l'operazione?"),
             msg::kOkCancel)
             .logical())
        return;
    const std::string text =
        lConfirm ? "Manutenzione degli archivi in corso." : "Ricostruzione degli indici in corso.";
    POPMSG(text);

    KeepWorkArea keep;
    WorkAreas::select(0);
    const int area = WorkAreas::currentNumber();
    auto closeQuietly = [area] {
        try {
            closeWorkArea(area);
        } catch (...) {
        }
    };
    // Each table on its own: one that fails (shown by the failure handler) does not leave the
    // tables after it with missing or damaged indexes.
    for (const auto& table : catalogue()) {
        try {
            maintainTable(table);
            closeWorkArea(area);
        } catch (const Abandon&) {
            closeQuietly();
        } catch (...) {
            closeQuietly();
            POPMSG();
            throw;
        }
    }
    POPMSG();
}

}  // namespace velt
