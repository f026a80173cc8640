// veltdb import, all or nothing.
//
// The CSV is read and every row checked against the table's fields (and every note against the
// memo file's limits) before anything is written. The table is then opened exclusively, waiting
// while stations have it open, so that nobody else changes it until the import is over; its
// index files are opened with it so that every appended row gets its keys. Before the first row
// is written, a rollback journal saves what the import may overwrite: the table's header and
// end byte, the memo file's header, free blocks and end, and the index files whole. A failure
// while appending (a full disk, an I/O error) puts those bytes back at once; a kill leaves the
// journal, and the next open of the table puts them back. Either way the files are as they were.
#include "data/veltdb/import_command.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "data/access.h"
#include "data/catalogue.h"
#include "data/check.h"
#include "data/engine/field_codec.h"
#include "data/engine/rollback_journal.h"
#include "data/engine/work_area.h"
#include "data/veltdb/command_support.h"
#include "data/veltdb/csv.h"
#include "util/cp1252.h"
#include "util/failure.h"

namespace velt::veltdb {
namespace {

namespace fs = std::filesystem;
using engine::FieldInfo;
using engine::WorkArea;

// One CSV row as the fields will store it.
struct Row {
    std::vector<std::pair<int, Value>> values;
    bool deleted = false;
};

// A CSV value as the field stores it; throws CommandError naming the line and the field. A
// note must also fit the table's memo file.
Value importValue(const FieldInfo& f, const std::string& text, int line, engine::MemoFormat memo) {
    auto fail = [&](const std::string& why) {
        return CommandError("riga " + std::to_string(line) + ", campo " + f.name + ": " + why);
    };
    // The value in a message: a long one is cut, so that the message stays readable.
    const std::string cut = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    const std::string shown = "\"" + cut + "\"";
    auto toCp1252 = [&](const std::string& s) {
        std::string bytes = utf8ToCp1252(s);
        if (cp1252ToUtf8(bytes) != s) throw fail("carattere non rappresentabile in Windows-1252");
        return bytes;
    };
    switch (f.type) {
        case 'C': {
            std::string bytes = toCp1252(text);
            if (bytes.size() > static_cast<std::size_t>(f.width))
                throw fail("testo di " + std::to_string(bytes.size()) +
                           " caratteri in un campo di " + std::to_string(f.width));
            return Value(bytes);
        }
        case 'M': {
            std::string bytes = toCp1252(text);
            if (std::string why = engine::MemoFile::refusal(memo, bytes); !why.empty())
                throw fail(why);
            return Value(std::move(bytes));
        }
        case 'N': {
            std::size_t i = 0, digits = 0, decimals = 0;
            if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
            for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
                ++digits;
            if (i < text.size() && text[i] == '.') {
                for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
                    ++decimals;
            }
            if (i != text.size() || digits + decimals == 0)
                throw fail("numero non valido " + shown);
            if (decimals > static_cast<std::size_t>(f.decimals))
                throw fail("troppi decimali in " + shown + " (al massimo " +
                           std::to_string(f.decimals) + ")");
            double v = std::strtod(text.c_str(), nullptr);
            if (engine::formatNumber(v, f.width, f.decimals).empty())
                throw fail("il numero " + cut + " non entra in " + std::to_string(f.width) +
                           " caratteri");
            return Value(v);
        }
        case 'D': {
            Date d = Date::parse(text);
            if (d.isEmpty()) throw fail("data non valida " + shown + " (gg/mm/aaaa)");
            return Value(d);
        }
        case 'L':
            if (text == "T" || text == "t") return Value(true);
            if (text == "F" || text == "f") return Value(false);
            throw fail("valore logico non valido " + shown + " (T o F)");
        default:
            throw fail("tipo di campo non gestito");
    }
}

// The rows of the CSV, each checked; the first fault is thrown as CommandError.
std::vector<Row> readRows(std::istream& in, const std::string& csvPath, const WorkArea& a) {
    CsvReader reader(in);
    std::string error;
    auto header = reader.next(error);
    if (!header)
        throw CommandError(error.empty() ? "file CSV vuoto: " + csvPath : "riga 1: " + error);
    if (!header->empty() && header->front().rfind("\xEF\xBB\xBF", 0) == 0)
        header->front().erase(0, 3);
    std::vector<int> columns;  // field position per column; -1 for the deleted mark
    for (const std::string& name : *header) {
        if (name == kDeletedColumn) {
            columns.push_back(-1);
            continue;
        }
        int pos = a.fieldPos(name);
        if (pos == 0) throw CommandError("riga 1: la tabella non ha il campo \"" + name + "\"");
        if (std::find(columns.begin(), columns.end(), pos) != columns.end())
            throw CommandError("riga 1: campo ripetuto \"" + name + "\"");
        columns.push_back(pos);
    }
    const engine::MemoFormat memo = a.table().memoFormat();
    std::vector<Row> rows;
    while (auto record = reader.next(error)) {
        const int line = reader.line();
        if (record->size() == 1 && record->front().empty()) continue;  // empty line
        if (record->size() != columns.size())
            throw CommandError("riga " + std::to_string(line) + ": " +
                               std::to_string(record->size()) + " valori invece di " +
                               std::to_string(columns.size()));
        Row row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string& text = (*record)[i];
            if (columns[i] < 0) {
                if (text != "T" && text != "F" && !text.empty())
                    throw CommandError("riga " + std::to_string(line) + ", colonna " +
                                       kDeletedColumn + ": T o F");
                row.deleted = text == "T";
                continue;
            }
            if (text.empty()) continue;  // stays blank
            row.values.emplace_back(columns[i], importValue(a.field(columns[i]), text, line, memo));
        }
        rows.push_back(std::move(row));
    }
    if (!error.empty()) throw CommandError("riga " + std::to_string(reader.line()) + ": " + error);
    return rows;
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The index files kept with the table, those that exist: the catalogue's for a table of the
// catalogue, and for any table the one named like it (".NTX" as the program names them, or
// ".CDX").
std::vector<std::string> indexFilesOf(const std::string& tablePath) {
    const fs::path path(tablePath);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() + "/" : "";
    const std::string base = path.stem().string();
    std::vector<std::string> names;
    if (const CatalogueTable* spec = findTable(upper(base)))
        for (const std::string& index : spec->indexes) names.push_back(index + ".NTX");
    names.push_back(base + ".NTX");
    names.push_back(base + ".CDX");
    std::vector<std::string> files;
    for (const std::string& name : names) {
        const std::string file = findFile(folder + name, ".NTX");
        std::error_code ec;
        if (fs::is_regular_file(file, ec) &&
            std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    }
    return files;
}

// Opens the table for this process alone, waiting (and saying so once) while stations have it.
void openAlone(WorkArea& a, const std::string& path, std::ostream& err) {
    FailureHandler previous = setFailureHandler([](const Failure& f) -> Value {
        if (f.canDefault && f.genCode == gen::kOpen) return Value(false);
        throw FailureError(f);
    });
    struct Restore {
        FailureHandler& previous;
        ~Restore() { setFailureHandler(std::move(previous)); }
    } restore{previous};
    bool told = false;
    while (!a.open(path, engine::OpenOptions{"TABELLA", false, false})) {
        if (!told)
            err << "veltdb: la tabella " << cp1252ToUtf8(path)
                << " \xC3\xA8 in uso: l'importazione attende che sia libera\n"
                << std::flush;
        told = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// What the import may overwrite: the table's header (row count, date) and everything from the
// end of its last counted row; the memo file's header, its free blocks (taken again before the
// file grows) and everything from its next free block; the index files whole.
engine::RollbackJournal journalOf(WorkArea& a) {
    constexpr std::uint64_t kRest = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint64_t kTableHeader = 32;
    engine::RollbackJournal journal;
    const engine::DbfFile& table = a.table();
    journal.save(a.path(), 0, kTableHeader);
    journal.save(a.path(),
                 static_cast<std::uint64_t>(table.headerLength()) +
                     static_cast<std::uint64_t>(a.rowCount()) *
                         static_cast<std::uint64_t>(table.rowLength()),
                 kRest);
    const engine::MemoFile& memo = a.memo();
    if (memo.isOpen()) {
        const std::uint64_t block = memo.blockSize();
        journal.save(memo.path(), 0, engine::MemoFile::kFoxHeaderSize);
        for (const auto& extent : memo.freeExtents())
            journal.save(memo.path(), extent.first * block, extent.count * block);
        journal.save(memo.path(), memo.nextFreeBlock() * block, kRest);
    }
    std::vector<std::string> indexFiles;  // a file with several tags is saved once
    for (int order = 1; order <= a.orderCount(); ++order) {
        const std::string file = a.orderFile(order);
        if (std::find(indexFiles.begin(), indexFiles.end(), file) != indexFiles.end()) continue;
        indexFiles.push_back(file);
        journal.saveWhole(file);
    }
    return journal;
}

}  // namespace

int importCommand(const std::string& table, const std::string& csvPath, std::ostream& out,
                  std::ostream& err) {
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) throw CommandError("impossibile aprire il file " + csvPath);
    const std::string path = findFile(table, ".DBF");
    std::error_code ec;
    if (!fs::exists(path, ec)) throw CommandError("file inesistente: " + table);
    chooseMemoExtension(path);
    registerCatalogueKeys();

    WorkArea a(1);
    openAlone(a, path, err);
    for (const std::string& index : indexFilesOf(path)) a.addIndex(index);
    if (std::string key = a.unmaintainableOrder(); !key.empty())
        throw CommandError("un indice della tabella ha l'espressione \"" + cp1252ToUtf8(key) +
                           "\", che veltdb non sa calcolare: nessuna riga importata");
    // Appending writes after the counted rows: rows a lost header update left uncounted would be
    // overwritten, so they are left for maintenance to bring back first.
    if (const engine::DbfFile::Uncounted found = a.uncountedRows(); found.rows > 0)
        throw CommandError("la tabella contiene " + uncountedRowsText(found.rows, a.rowCount()) +
                           ": eseguire prima la manutenzione; nessuna riga importata");
    const std::vector<Row> rows = readRows(in, csvPath, a);
    if (!rows.empty()) {
        engine::RollbackJournal journal = journalOf(a);
        try {
            journal.arm(a.path());
            for (const Row& row : rows) {
                if (!a.append()) throw CommandError("impossibile aggiungere righe a " + table);
                for (const auto& [pos, value] : row.values) a.put(pos, value);
                if (row.deleted) a.markDeleted();
            }
            a.flush();
            journal.commit();
        } catch (const std::exception& e) {
            const auto* failure = dynamic_cast<const FailureError*>(&e);
            const std::string why =
                failure ? cp1252ToUtf8(failureText(failure->failure())) : std::string(e.what());
            try {
                a.closeWithoutWriting();
            } catch (const std::exception&) {
                // The files are closed whatever happened; the rollback puts their bytes back.
            }
            bool restored = true;
            try {
                if (journal.armed()) journal.rollBack();
            } catch (const std::exception&) {
                restored = false;
            }
            err << "veltdb: " << why << " Nessuna riga importata"
                << (restored ? "." : ": la tabella torna com'era alla prossima apertura.") << "\n";
            return 1;
        }
    }
    a.close();
    out << rows.size() << " righe aggiunte a " << cp1252ToUtf8(table) << "\n";
    return 0;
}

}  // namespace velt::veltdb
