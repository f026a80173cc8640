#include "data/upgrade.h"

#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/access.h"
#include "data/convert.h"
#include "data/disk.h"
#include "data/engine/cdx_file.h"
#include "data/engine/file_switch.h"
#include "data/engine/os_file.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/files.h"
#include "data/maintenance.h"
#include "util/clock.h"
#include "util/failure.h"
#include "util/marker.h"
#include "util/messages.h"

namespace velt {

using engine::WorkArea;
using engine::WorkAreas;

namespace {

FieldSpec specOf(const engine::FieldInfo& field) {
    return {field.name, field.type, field.width, field.decimals};
}

void setWaitText(const std::string& text) {
    PopMsgOptions update;
    update.lUpdate = true;
    POPMSG(text, std::nullopt, update);
}

// With the marker the converted files are copied over the table's own (which keep their
// identity); a read-only one is refused beforehand, as a copy onto it would be.
bool copyTargetsWritable(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [target, shown] : files) {
        std::uint32_t attributes = GETFILEATTRIBUTES(target);
        if (attributes != attr::kInvalid && (attributes & (attr::kReadOnly | attr::kDirectory))) {
            POPMSG(shown, msg::kInfo);
            return false;
        }
    }
    return true;
}

bool hasMemo(const std::vector<FieldSpec>& fields) {
    for (const auto& f : fields)
        if (f.type == 'M') return true;
    return false;
}

std::string upperExtension() {
    return upperAscii(engine::settings().memoExtension);
}

// The temporary table of a conversion that stopped holds nothing its table lacks: it goes,
// unless a switch still to be finished may need it or another station is converting.
void removeStoppedConversion() {
    const std::string data = engine::tablePath(nativePath("TEMPDBF_"));
    const std::string memo = engine::memoPath(data);
    if (!fileExists(data) && !fileExists(memo)) return;
    if (engine::recoverSwitches(folderPart(data)) != 0) return;
    for (const std::string& file : {data, memo})
        if (!engine::isFileInUse(file)) ::unlink(file.c_str());
}

// True when the index file opens and its tag, named after the file, can be walked from the
// first key to the last: a file cut short or damaged is rebuilt like a missing one. Silent.
bool indexUsable(const std::string& path, const std::string& name) {
    struct Unusable {};
    FailureHandler previous = setFailureHandler([](const Failure&) -> Value { throw Unusable{}; });
    struct Restore {
        FailureHandler& previous;
        ~Restore() { setFailureHandler(std::move(previous)); }
    } restore{previous};
    try {
        auto file = engine::CdxFile::open(path, {true, false});
        engine::CdxTag* tag = file->tag(upperAscii(name));
        if (!tag) return false;
        const CatalogueIndex* index = findIndex(name);
        if (index && tag->keyLength() != index->keyWidth) return false;
        auto session = file->readSession();
        engine::CdxCursor cursor(*tag);
        for (bool on = cursor.first(); on; on = cursor.next()) {
        }
        return true;
    } catch (const Unusable&) {
        return false;
    } catch (const FailureError&) {
        return false;
    }
}

// True when the memo file may hold notes: anything but a memo file as a creation writes it
// (one stopped before its data file leaves such a file, which holds nothing).
bool memoHoldsNotes(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size <= 512) return false;
    if (size != 1024) return true;
    std::ifstream in(path, std::ios::binary);
    unsigned char h[8] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return true;
    auto be = [](const unsigned char* p) {
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
               (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    };
    return !(be(h) == 16 && be(h + 4) == 64);
}

// A free name beside `path` that says the file was set aside, and when:
// CLIENTI.DBT -> CLIENTI-ACCANTONATO-20261212.DBT (then -2, -3 ... the same day).
std::string setAsideName(const std::string& path) {
    const std::string folder = folderPart(path);
    const std::string name = namePart(path);
    const auto dot = name.rfind('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string stem = base + "-ACCANTONATO-" + clock::today().dtos();
    std::string candidate = folder + stem + ext;
    for (int n = 2; fileExists(candidate); ++n)
        candidate = folder + stem + "-" + std::to_string(n) + ext;
    return candidate;
}

// Before a missing table is created: its memo file holding notes and its index files are kept
// under a name that says so instead of being overwritten. Adds a line per file kept to `told`;
// false (after its message) when one could not be renamed, so that nothing is overwritten.
bool setAsideLeftovers(const std::string& table, const std::vector<FieldSpec>& fields,
                       const std::vector<std::string>& indexes, std::vector<std::string>& told) {
    std::vector<std::string> files;
    const std::string data = engine::tablePath(nativePath(table));
    const std::string memo = engine::memoPath(data);
    if (hasMemo(fields) && fileExists(memo) && memoHoldsNotes(memo)) files.push_back(memo);
    for (const auto& index : indexes) {
        const std::string path = engine::applyNameCase(nativePath(index) + ".NTX");
        if (fileExists(path)) files.push_back(path);
    }
    if (files.empty()) return true;
    told.push_back("Mancava il file " + namePart(data) +
                   ": l'archivio \xE8 stato creato di nuovo, vuoto.");
    told.push_back("I file che ne restavano sono conservati con un altro nome:");
    for (const auto& file : files) {
        const std::string kept = setAsideName(file);
        if (engine::OsFile::rename(file, kept) != 0) {
            POPMSG(
                "Impossibile rinominare il file " + namePart(file) + " in " + namePart(kept) + ".",
                1);
            return false;
        }
        engine::OsFile::syncFolder(folderPart(kept));
        told.push_back(namePart(file) + " come " + namePart(kept));
    }
    return true;
}

}  // namespace

bool NEEDUPD(const std::string& cTable, const std::vector<FieldSpec>& aFields) {
    KeepWorkArea keep;
    WorkAreas::select(0);
    int area = WorkAreas::currentNumber();
    try {
        DBOPEN(false, cTable, {}, true, true);
    } catch (const Abandon&) {
        return false;
    } catch (const FailureError&) {
        return false;
    }
    WorkArea& table = WorkAreas::current();
    bool differs = false;
    for (const auto& field : aFields) {
        int pos = table.fieldPos(field.name);
        if (pos == 0) {
            differs = true;
            break;
        }
        const engine::FieldInfo& stored = table.field(pos);
        if (stored.type != field.type || stored.width != field.width ||
            stored.decimals != field.decimals) {
            differs = true;
            break;
        }
    }
    closeWorkArea(area);
    return differs;
}

bool MODITAB(const std::string& cTable, const std::vector<FieldSpec>& aFields,
             const std::vector<std::string>& aIndexFiles) {
    const std::string table = nativePath(cTable);
    const std::string temp = folderPart(cTable) + "TEMPDBF_";
    const std::string tableData = engine::tablePath(table);
    const std::string tempData = engine::tablePath(nativePath(temp));
    const std::string tableMemo = engine::memoPath(tableData);
    const std::string tempMemo = engine::memoPath(tempData);
    const std::string memoExt = upperExtension();

    KeepWorkArea keep;
    WorkAreas::select(0);
    DBGEN(temp, aFields);
    {
        ScopedTable converted(temp, "NEW", false);
        ScopedTable old(cTable, "OLD", true);
        WorkArea& to = converted.table();
        WorkArea& from = old.table();

        // Each catalogue field takes the first old field whose name begins with its name.
        std::vector<int> source;
        for (const auto& field : aFields) {
            int match = 0;
            for (int pos = 1; pos <= from.fieldCount() && match == 0; ++pos)
                if (upperAscii(from.field(pos).name)
                        .compare(0, field.name.size(), upperAscii(field.name)) == 0)
                    match = pos;
            source.push_back(match);
        }

        for (from.goTop(); !from.eof(); from.skip(1)) {
            converted.select();
            DBAPP();
            for (size_t i = 0; i < aFields.size(); ++i) {
                if (source[i] == 0) continue;
                FieldSpec oldField = specOf(from.field(source[i]));
                to.put(static_cast<int>(i) + 1,
                       CONVDATO(from.get(source[i]), oldField, aFields[i]));
            }
        }
        // Closed here, so that a failure while writing stops the conversion.
        closeWorkArea(converted.area());
        closeWorkArea(old.area());
    }

    // Table and memo file change together in one step that a crash cannot split: the next
    // open finishes a switch that was cut short, so a table never meets another version's memo.
    const bool copies = conversionCopiesFiles();
    engine::FileSwitch change(
        tableData, copies ? engine::FileSwitch::Mode::CopyOver : engine::FileSwitch::Mode::Rename);
    change.adopt(tempData, tableData);
    std::vector<std::pair<std::string, std::string>> copied{
        {tableData, "Impossibile copiare il file " + temp + ".DBF in " + cTable + ".DBF."}};
    if (hasMemo(aFields)) {
        change.adopt(tempMemo, tableMemo);
        copied.emplace_back(tableMemo, "Impossibile copiare il file " + temp + memoExt + " in " +
                                           cTable + memoExt + ".");
    } else {
        change.remove(tableMemo);
    }
    for (const auto& index : aIndexFiles)
        change.remove(engine::applyNameCase(nativePath(folderPart(cTable) + index) + ".NTX"));
    if (copies && !copyTargetsWritable(copied)) return false;
    change.commit();
    ::unlink(tempData.c_str());
    ::unlink(tempMemo.c_str());
    return true;
}

bool CREATEDB(const std::vector<std::string>& aNames,
              const std::vector<std::vector<FieldSpec>>& aFields,
              const std::vector<std::vector<std::string>>& aIndexFiles, bool lForce) {
    KeepWorkArea keep;
    bool maintenance = false;
    std::vector<std::string> setAside;  // lines telling what was kept, and as what
    POPMSG(std::string("Verifica archivi in corso..."));
    removeStoppedConversion();
    try {
        for (size_t i = 0; i < aNames.size(); ++i) {
            const std::string& name = aNames[i];
            if (name.empty()) continue;
            static const std::vector<FieldSpec> none;
            const std::vector<FieldSpec>& fields = i < aFields.size() ? aFields[i] : none;
            if (!fileExists(engine::tablePath(nativePath(name)))) {
                if (fields.empty()) continue;
                setWaitText("Aggiornamento archivi in corso...");
                static const std::vector<std::string> noIndexes;
                if (!setAsideLeftovers(name, fields,
                                       i < aIndexFiles.size() ? aIndexFiles[i] : noIndexes,
                                       setAside)) {
                    POPMSG();
                    return false;
                }
                DBGEN(name, fields);
                maintenance = true;
            }
            if (NETUSED(name)) continue;
            if (fields.empty() || !NEEDUPD(name, fields)) continue;
            setWaitText("Aggiornamento archivi in corso...");
            static const std::vector<std::string> noIndexes;
            if (!MODITAB(name, fields, i < aIndexFiles.size() ? aIndexFiles[i] : noIndexes)) {
                POPMSG();
                return false;
            }
            maintenance = true;
        }
        for (const auto& indexes : aIndexFiles)
            for (const auto& index : indexes)
                if (!maintenance) {
                    const std::string path = engine::applyNameCase(nativePath(index) + ".NTX");
                    maintenance = !fileExists(path) || !indexUsable(path, namePart(index));
                }
    } catch (const Abandon&) {
        POPMSG();
        return false;
    } catch (const FailureError&) {
        POPMSG();
        return false;
    }
    POPMSG();
    if (!setAside.empty()) {
        std::string text;
        for (const auto& line : setAside) text += (text.empty() ? "" : ";") + line;
        POPMSG(text, 1);
    }
    if (maintenance || lForce) MANUTENZIONE(false);
    return true;
}

bool AGGIORNADATABASE(bool lForce) {
    std::vector<std::string> names;
    std::vector<std::vector<FieldSpec>> fields;
    std::vector<std::vector<std::string>> indexes;
    for (const auto& table : catalogue()) {
        names.push_back(table.name);
        fields.push_back(table.fields);
        indexes.push_back(table.indexes);
    }
    return CREATEDB(names, fields, indexes, lForce);
}

}  // namespace velt
