/*
 * Walks the catalogue, opening each table found in the folder read-only in a fresh work area, then
 * comparing it, its memo references and its index files with the catalogue and adding one Italian
 * line per difference. A CollectFailures handler set for the whole walk turns any engine failure
 * into a Stop that carries its text. The Stop is caught per index and per table, so one bad file
 * adds a line and the walk goes on. The memo-only scope runs the same walk but adds no
 * missing-table, field, uncounted-row or index lines.
 */
#include "data/check.h"

#include <map>
#include <memory>

#include "data/access.h"
#include "data/catalogue.h"
#include "data/engine/cdx_file.h"
#include "data/engine/work_areas.h"
#include "data/files.h"
#include "util/failure.h"

namespace velt {

using engine::WorkArea;
using engine::WorkAreas;

namespace {

// Failures become lines of the report instead of messages.
class CollectFailures {
  public:
    // Carries the failure's description; when there is none the text is "errore" with its general
    // code, and " (codice N)" is added when the OS code is non-zero.
    struct Stop {
        std::string text;
    };
    CollectFailures() {
        previous_ = setFailureHandler([](const Failure& f) -> Value {
            std::string text =
                f.description.empty() ? "errore " + std::to_string(f.genCode) : f.description;
            if (f.osCode != 0) text += " (codice " + std::to_string(f.osCode) + ")";
            throw Stop{text};
        });
    }
    // Puts the earlier handler back when the check ends, also when it leaves by an exception.
    ~CollectFailures() { setFailureHandler(std::move(previous_)); }

  private:
    FailureHandler previous_;
};

// For example, 'C', 30, 0 gives "C 30 0".
std::string fieldText(char type, int width, int decimals) {
    return std::string(1, type) + " " + std::to_string(width) + " " + std::to_string(decimals);
}

// Removes every "FIELD -> ", so "FIELD -> CODE" becomes "CODE", the form in which ORDBUILD stores
// the key text.
std::string withoutArrows(std::string text) {
    static const std::string arrow = "FIELD -> ";
    for (size_t at; (at = text.find(arrow)) != std::string::npos;) text.erase(at, arrow.size());
    return text;
}

void checkFields(WorkArea& table, const CatalogueTable& spec, std::vector<std::string>& out) {
    const std::string name = spec.name + ".DBF";
    for (const auto& field : spec.fields) {
        // Position 0 means the field is absent. Stored fields that the catalogue does not list are
        // not reported.
        int pos = table.fieldPos(field.name);
        if (pos == 0) {
            out.push_back(name + ": manca il campo " + field.name);
            continue;
        }
        const auto& stored = table.field(pos);
        if (stored.type != field.type || stored.width != field.width ||
            stored.decimals != field.decimals)
            out.push_back(name + ": il campo " + field.name + " \xE8 " +
                          fieldText(stored.type, stored.width, stored.decimals) + " invece di " +
                          fieldText(field.type, field.width, field.decimals));
    }
}

void checkIndex(const std::string& folder, WorkArea& table, const CatalogueIndex& index,
                std::vector<std::string>& out) {
    const std::string name = index.name + ".NTX";
    const std::string path = folder + name;
    if (!fileExists(path)) {
        out.push_back(name + ": manca");
        return;
    }
    auto file = engine::CdxFile::open(path, {true, false});
    auto tags = file->tags();
    // A wrong tag count is reported, but the tag named after the index is still checked.
    if (tags.size() != 1)
        out.push_back(name + ": " + std::to_string(tags.size()) + " tag invece di 1");
    engine::CdxTag* tag = file->tag(index.name);
    if (!tag) {
        out.push_back(name + ": manca il tag " + index.name);
        return;
    }
    const std::string key = withoutArrows(index.keyText);
    if (tag->keyExpr() != key)
        out.push_back(name + ": chiave \"" + tag->keyExpr() + "\" invece di \"" + key + "\"");
    if (tag->forExpr() != kIndexCondition)
        out.push_back(name + ": condizione \"" + tag->forExpr() + "\" invece di \"" +
                      kIndexCondition + "\"");
    // With a wrong width the stored keys cannot match recomputed ones, so the key walk is skipped.
    if (tag->keyLength() != index.keyWidth) {
        out.push_back(name + ": chiave larga " + std::to_string(tag->keyLength()) + " invece di " +
                      std::to_string(index.keyWidth));
        return;
    }

    engine::KeyFunction keyOf = catalogueKey(index);
    const std::uint32_t rows = table.rowCount();
    std::map<std::uint32_t, int> seen;
    std::string previousKey;
    std::uint32_t previousRecno = 0;
    bool first = true;
    auto session = file->readSession();
    engine::CdxCursor cursor(*tag);
    // Each key must not fall below the previous one, and equal keys need rising record numbers.
    // For example, ("A",5) followed by ("A",3) is reported at row 3.
    for (bool on = cursor.first(); on; on = cursor.next()) {
        const std::string& k = cursor.key();
        std::uint32_t recno = cursor.recno();
        if (!first && (k < previousKey || (k == previousKey && recno <= previousRecno)))
            out.push_back(name + ": chiave fuori ordine alla riga " + std::to_string(recno));
        first = false;
        previousKey = k;
        previousRecno = recno;
        // Record number 0, or a number past rowCount, is reported and left out of the count.
        if (recno == 0 || recno > rows) {
            out.push_back(name + ": chiave per la riga " + std::to_string(recno) +
                          " che non esiste");
            continue;
        }
        // Counts the keys per row for the second pass.
        ++seen[recno];
        table.goTo(recno);
        if (table.deleted()) {
            out.push_back(name + ": chiave per la riga cancellata " + std::to_string(recno));
            continue;
        }
        // The key recomputed from the row must equal the stored key byte for byte.
        if (keyOf(table).text() != k)
            out.push_back(name + ": la chiave della riga " + std::to_string(recno) +
                          " non corrisponde ai dati");
    }
    // Second pass: every live row must have exactly one key, while deleted rows are skipped.
    for (std::uint32_t recno = 1; recno <= rows; ++recno) {
        table.goTo(recno);
        if (table.deleted()) continue;
        auto it = seen.find(recno);
        int count = it == seen.end() ? 0 : it->second;
        if (count == 0)
            out.push_back(name + ": manca la chiave della riga " + std::to_string(recno));
        else if (count > 1)
            out.push_back(name + ": la riga " + std::to_string(recno) + " ha " +
                          std::to_string(count) + " chiavi");
    }
}

// Every memo reference of every row, deleted rows included (a recall brings them back).
void checkMemoReferences(WorkArea& table, const CatalogueTable& spec,
                         std::vector<std::string>& out) {
    // Only tables whose catalogue entry has memos. The memo fields themselves come from the stored
    // table, not from the catalogue.
    if (!spec.hasMemo()) return;
    std::vector<int> memoFields;
    for (int pos = 1; pos <= table.fieldCount(); ++pos)
        if (table.field(pos).type == 'M') memoFields.push_back(pos);
    const std::uint32_t rows = table.rowCount();
    for (std::uint32_t recno = 1; recno <= rows; ++recno) {
        table.goTo(recno);
        for (int pos : memoFields) {
            const std::string problem = table.memoProblem(pos);
            if (!problem.empty())
                out.push_back(spec.name + ".DBF: riga " + std::to_string(recno) + ", campo " +
                              table.field(pos).name + ": " + problem);
        }
    }
}

enum class Scope { Everything, MemoReferences };

std::vector<std::string> checkFolder(const std::string& cFolder, Scope scope) {
    // Adds a trailing "/" so folder and name join, except to an empty folder, which means the
    // current one.
    std::string folder = nativePath(cFolder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::vector<std::string> out;
    CollectFailures collect;
    KeepWorkArea keep;
    for (const auto& spec : catalogue()) {
        const std::string dataFile = folder + spec.name + ".DBF";
        if (!fileExists(dataFile)) {
            if (scope == Scope::Everything) out.push_back(spec.name + ".DBF: manca");
            continue;
        }
        // The area made current here is the one DBOPEN(false, ...) opens in and the one closed
        // after the table's check.
        WorkAreas::select(0);
        const int area = WorkAreas::currentNumber();
        try {
            DBOPEN(false, folder + spec.name, GETNEWALIAS(), true, true);
            WorkArea& table = WorkAreas::current();
            if (scope == Scope::Everything) {
                checkFields(table, spec, out);
                // Rows lying past the header's count and the bytes of an incomplete row at the end
                // of the data file.
                const engine::DbfFile::Uncounted found = table.uncountedRows();
                if (found.rows > 0)
                    out.push_back(spec.name +
                                  ".DBF: " + uncountedRowsText(found.rows, table.rowCount()));
                if (found.tornBytes > 0)
                    out.push_back(spec.name + ".DBF: " + tornBytesText(found.tornBytes) +
                                  " in fondo al file");
            }
            checkMemoReferences(table, spec, out);
            const std::vector<std::string> noIndexes;
            // In the memo-only scope the loop runs over an empty list.
            for (const auto& indexName : scope == Scope::Everything ? spec.indexes : noIndexes) {
                try {
                    checkIndex(folder, table, *findIndex(indexName), out);
                } catch (const CollectFailures::Stop& stop) {
                    out.push_back(indexName + ".NTX: " + stop.text);
                }
            }
        } catch (const CollectFailures::Stop& stop) {
            out.push_back(spec.name + ".DBF: " + stop.text);
        }
        // Failures while closing are ignored, so the next table is still checked.
        try {
            closeWorkArea(area);
        } catch (const CollectFailures::Stop&) {
        }
    }
    return out;
}

}  // namespace

// For example, rows 1 and counted 5 gives "1 riga oltre il numero indicato nell'intestazione (5)".
std::string uncountedRowsText(std::uint32_t rows, std::uint32_t counted) {
    return (rows == 1 ? std::string("1 riga") : std::to_string(rows) + " righe") +
           " oltre il numero indicato nell'intestazione (" + std::to_string(counted) + ")";
}

std::string tornBytesText(std::uint64_t bytes) {
    return std::to_string(bytes) + " byte di una riga incompleta";
}

std::vector<std::string> checkDataFolder(const std::string& folder) {
    return checkFolder(folder, Scope::Everything);
}

std::vector<std::string> checkMemoReferences(const std::string& folder) {
    return checkFolder(folder, Scope::MemoReferences);
}

}  // namespace velt
