/*
 * Runs the veltdb command line. run lets help win over everything and passes demo, takings and
 * lamps whole to runFolderCommand. Otherwise it collects the --deleted and --hex flags and the
 * plain words, then picks info, dump, keys, import, check or maintain by the first word and the
 * exact word count. Table and index text is CP1252 and is converted to UTF-8 before it is written.
 * Each caught error becomes a "veltdb: " line on err; run returns 2 for usage and option errors
 * and 1 for a caught exception. run and dump change global engine settings, and those changes
 * outlast the call.
 */
#include "data/veltdb/veltdb_commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "data/engine/cdx_file.h"
#include "data/engine/field_codec.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/veltdb/command_support.h"
#include "data/veltdb/csv.h"
#include "data/veltdb/demo_command.h"
#include "data/veltdb/folder_commands.h"
#include "data/veltdb/import_command.h"
#include "data/veltdb/lamps_command.h"
#include "data/veltdb/takings_command.h"
#include "util/cp1252.h"
#include "util/failure.h"

namespace velt::veltdb {
namespace {

using engine::FieldInfo;
using engine::WorkArea;

// A clear error of the tool itself (bad arguments, bad input).
struct ToolError {
    std::string message;  // UTF-8
};

// Printed on out with result 0 for --help or -h, and on err with result 2 after an unknown option
// or a command that does not fit.
const char* kUsage =
    "uso: veltdb info FILE\n"
    "     veltdb dump TABELLA [--deleted]\n"
    "     veltdb keys INDICE [TAG] [--hex]\n"
    "     veltdb import TABELLA CSV\n"
    "     veltdb check CARTELLA\n"
    "     veltdb maintain CARTELLA\n"
    "     veltdb demo CARTELLA [--services N]\n"
    "     veltdb takings CARTELLA --from gg/mm/aaaa --to gg/mm/aaaa [--csv]\n"
    "     veltdb lamps CARTELLA [--days N]\n";

std::string utf8(const std::string& cp1252) {
    return cp1252ToUtf8(cp1252);
}

// Removes only trailing blanks, the padding of fixed-width fields. On an all-blank string
// find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is erased and "   " becomes
// "".
std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Throws ToolError when findFile's path does not exist, so the engine is never asked to open it.
// The memo extension is chosen from the path first, and the table is opened under the alias
// TABELLA.
void openTable(WorkArea& area, const std::string& given, bool readOnly) {
    const std::string path = findFile(given, ".DBF");
    if (!std::filesystem::exists(path)) throw ToolError{"file inesistente: " + given};
    chooseMemoExtension(path);
    area.open(path, engine::OpenOptions{"TABELLA", true, readOnly});
}

// Any header byte not listed still lets info go on; only the description reads "sconosciuta".
const char* versionText(std::uint8_t v) {
    switch (v) {
        case 0x03:
            return "dBase III, senza memo";
        case 0xF5:
            return "FoxPro, memo FPT";
        case 0x83:
            return "dBase III, memo DBT";
        default:
            return "sconosciuta";
    }
}

// Writes two uppercase digits per byte with no separator, so the bytes 0x41 0x00 give "4100". buf
// holds two digits plus the terminator.
std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// Throws ToolError for a file that cannot be opened or has no bytes, so info reports those cases
// before trying either format.
bool isIndexFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError{"impossibile aprire il file " + path};
    int first = in.get();
    if (first == EOF) throw ToolError{"file vuoto: " + path};
    return first == 0;  // an index starts with its root offset (a multiple of 512)
}

// For an index it lists every tag with its key, condition, length and counts. Otherwise it opens
// the table read-only in work area 1 and prints the header values followed by one line per field.
int info(const std::string& given, std::ostream& out) {
    const std::string path = findFile(given, ".DBF");
    if (isIndexFile(path)) {
        auto file = engine::CdxFile::open(path, engine::CdxOpenOptions{true, false});
        out << "Indice: " << utf8(path) << "\n";
        auto tags = file->tags();
        out << "Tag: " << tags.size() << "\n";
        for (engine::CdxTag* tag : tags) {
            out << "  " << utf8(tag->name()) << "\n"
                << "    Chiave: " << utf8(tag->keyExpr()) << "\n"
                << "    Condizione: " << utf8(tag->forExpr()) << "\n"
                << "    Lunghezza chiave: " << tag->keyLength() << "\n"
                << "    Chiavi: " << tag->keyCount() << "\n"
                << "    Univoco: " << (tag->unique() ? "s\xC3\xAC" : "no") << "\n"
                << "    Discendente: " << (tag->descending() ? "s\xC3\xAC" : "no") << "\n";
        }
        return 0;
    }
    WorkArea a(1);
    openTable(a, path, true);
    const engine::DbfFile& t = a.table();
    char version[8];
    // "0x", two digits and the terminator fit in the 8 bytes.
    std::snprintf(version, sizeof version, "0x%02X", t.version());
    out << "Tabella: " << utf8(path) << "\n"
        << "Versione: " << version << " (" << versionText(t.version()) << ")\n"
        << "Ultimo aggiornamento: " << t.lastUpdate().toString() << "\n"
        << "Righe: " << a.rowCount() << "\n"
        << "Lunghezza intestazione: " << t.headerLength() << "\n"
        << "Lunghezza riga: " << t.rowLength() << "\n"
        << "Campi: " << a.fieldCount() << "\n";
    for (const FieldInfo& f : a.fields()) {
        // The name is padded to 10 and the width and decimals are right-aligned in 4 and 2.
        // snprintf cuts anything past 63 bytes, and the padding counts CP1252 bytes because
        // conversion comes after.
        char line[64];
        std::snprintf(line, sizeof line, "  %-10s %c %4d %2d\n", f.name.c_str(), f.type, f.width,
                      f.decimals);
        out << utf8(line);
    }
    return 0;
}

// pos is 1-based, matching dump's loop. Numbers are formatted at width 30 with the field's
// decimals and lose their leading blanks. An empty date gives an empty cell, memo text is kept
// whole, and other text is right-trimmed.
std::string dumpValue(WorkArea& a, int pos) {
    const FieldInfo& f = a.field(pos);
    Value v = a.get(pos);
    switch (f.type) {
        case 'N': {
            std::string t = engine::formatNumber(v.num(), 30, f.decimals);
            return t.substr(t.find_first_not_of(' '));
        }
        case 'D':
            return v.date().isEmpty() ? std::string() : v.date().toString();
        case 'L':
            return v.logical() ? "T" : "F";
        case 'M':
            return utf8(v.text());
        default:
            return utf8(rtrim(v.text()));
    }
}

// A row whose value cannot be read (a memo reference into nowhere) is reported and left out;
// the rows after it are still exported, and the result says that something was left out.
int dump(const std::string& path, bool withDeleted, std::ostream& out, std::ostream& err) {
    // The engine's deletedHidden setting follows --deleted and stays that way after dump returns.
    engine::settings().deletedHidden = !withDeleted;
    WorkArea a(1);
    openTable(a, path, true);
    std::vector<std::string> header;
    for (const FieldInfo& f : a.fields()) header.push_back(utf8(f.name));
    // This column is always last and is matched by the T or F appended after the fields of each
    // row.
    if (withDeleted) header.push_back(kDeletedColumn);
    // Every CSV line, header included, ends in CRLF.
    out << csvLine(header) << "\r\n";
    std::uint32_t leftOut = 0;
    for (a.goTop(); !a.eof(); a.skip()) {
        std::vector<std::string> row;
        std::string problem;
        // The loop stops at the first field that fails, and the part of the row already read is
        // thrown away.
        for (int i = 1; i <= a.fieldCount() && problem.empty(); ++i) {
            try {
                row.push_back(dumpValue(a, i));
            } catch (const FailureError& e) {
                problem = "campo " + a.field(i).name + ": " + e.failure().description + " (" +
                          e.failure().fileName + ")";
            }
        }
        if (!problem.empty()) {
            // The record number identifies the row, and the field name in problem is still CP1252
            // until utf8 converts it here.
            err << "veltdb: riga " << a.recno() << " non esportata, " << utf8(problem) << "\n";
            ++leftOut;
            continue;
        }
        if (withDeleted) row.push_back(a.deleted() ? "T" : "F");
        out << csvLine(row) << "\r\n";
    }
    // Returns 1 when any row was left out, even though every other row has been written.
    if (leftOut == 0) return 0;
    err << "veltdb: " << leftOut
        << (leftOut == 1 ? " riga non esportata\n" : " righe non esportate\n");
    return 1;
}

// Without a tag name the first tag is used. The read session lives until return, so it spans the
// whole cursor walk.
int keys(const std::string& given, const std::string& tagName, bool asHex, std::ostream& out) {
    auto file = engine::CdxFile::open(findFile(given, ".NTX"), engine::CdxOpenOptions{true, false});
    engine::CdxTag* tag = tagName.empty() ? file->tag(std::size_t{0}) : file->tag(tagName);
    if (!tag)
        throw ToolError{tagName.empty() ? "l'indice non ha tag" : "tag inesistente: " + tagName};
    auto session = file->readSession();
    engine::CdxCursor c(*tag);
    for (bool ok = c.first(); ok; ok = c.next()) {
        const std::string& key = c.key();
        bool binary = false;
        // A key with any byte below 0x20 or equal to 0x7F is printed in hex even without --hex.
        // For example, the bytes 0x00 0x01 print as "0001".
        for (unsigned char ch : key) binary = binary || ch < 0x20 || ch == 0x7F;
        out << (asHex || binary ? hex(key) : utf8(rtrim(key))) << ' ' << c.recno() << '\n';
    }
    return 0;
}

// The commands on a whole salon's folder read their own options.
int runFolderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args[0] == "demo") return demoCommand(args, out);
        if (args[0] == "takings") return takingsCommand(args, out);
        return lampsCommand(args, out);
    } catch (const CommandError& e) {
        err << "veltdb: " << e.what() << "\n";
        return 2;
    } catch (const FailureError& e) {
        err << "veltdb: " << utf8(failureText(e.failure())) << "\n";
    } catch (const std::exception& e) {
        err << "veltdb: " << e.what() << "\n";
    }
    return 1;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    for (const std::string& a : args) {
        // Help is honoured wherever it appears, even after other words.
        if (a == "--help" || a == "-h") {
            out << kUsage;
            return 0;
        }
    }
    // These commands take args before the option loop below, so their own options such as --days
    // are not rejected as unknown.
    if (!args.empty() && (args[0] == "demo" || args[0] == "takings" || args[0] == "lamps"))
        return runFolderCommand(args, out, err);
    engine::settings().upperCaseNames = false;  // the names the operator typed
    std::vector<std::string> words;
    bool withDeleted = false, asHex = false;
    for (const std::string& a : args) {
        if (a == "--deleted")
            withDeleted = true;
        else if (a == "--hex")
            asHex = true;
        else if (a.rfind("--", 0) == 0) {
            err << "veltdb: opzione sconosciuta " << a << "\n" << kUsage;
            return 2;
        } else
            words.push_back(a);
    }
    auto usage = [&] {
        err << kUsage;
        return 2;
    };
    if (words.empty()) return usage();
    const std::string& command = words[0];
    try {
        // The word count must match exactly, so "dump T extra" falls through to usage. The
        // --deleted and --hex flags are accepted with any command but are read only by dump and
        // keys.
        if (command == "info" && words.size() == 2) return info(words[1], out);
        if (command == "dump" && words.size() == 2) return dump(words[1], withDeleted, out, err);
        if (command == "keys" && (words.size() == 2 || words.size() == 3))
            return keys(words[1], words.size() == 3 ? words[2] : std::string(), asHex, out);
        if (command == "import" && words.size() == 3)
            return importCommand(words[1], words[2], out, err);
        if (command == "check" && words.size() == 2) return checkFolder(words[1], out, err);
        if (command == "maintain" && words.size() == 2) return maintainFolder(words[1], out, err);
        return usage();
    } catch (const ToolError& e) {
        err << "veltdb: " << e.message << "\n";
    } catch (const FailureError& e) {
        err << "veltdb: " << utf8(failureText(e.failure())) << "\n";
    } catch (const std::exception& e) {
        err << "veltdb: " << e.what() << "\n";
    }
    return 1;
}

}  // namespace velt::veltdb
