// veltdb: info, dump, keys and import on real files, their error messages, and the program's
// exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "../engine/engine_test_support.h"
#include "data/engine/dbf_file.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/veltdb/veltdb_commands.h"
#include "veltdb_run.h"

namespace velt::veltdb {
namespace {

using engine::testing::TempDir;

using testing::Result;
using testing::veltdb;

// Five columns, one of each type C, N, D, L and M; with the one-byte deletion flag they make the
// row length of 1 + 12 + 6 + 8 + 1 + 10 = 38 that the info test expects.
const std::vector<engine::FieldDef> kFields = {{"CLIENTE", 'C', 12, 0},
                                               {"PREZZO", 'N', 6, 2},
                                               {"DATA", 'D', 8, 0},
                                               {"ABBONAM", 'L', 1, 0},
                                               {"NOTE", 'M', 10, 0}};

// A table PRESTAZI with three rows (the second deleted) and its index on the name.
void makeTable(const TempDir& dir) {
    // The table is created empty and then opened exclusive, so the appends and the index build
    // below need no record locks.
    engine::createTable(dir.file("PRESTAZI"), kFields);
    engine::WorkArea a(1);
    ASSERT_TRUE(a.open(dir.file("PRESTAZI"), engine::OpenOptions::exclusive()));
    a.append();
    // The name is stored as the single byte 0xE0; dump must turn it into the two UTF-8 bytes C3
    // A0, and the comma forces quoting in the CSV.
    a.put("CLIENTE", Value("Citt\xE0, Anna"));
    a.put("PREZZO", Value(12.5));
    a.put("DATA", Value(Date::fromYmd(2024, 3, 9)));
    a.put("ABBONAM", Value(true));
    // The CR LF and the quotes in the memo test CSV quoting: the field is quoted and each inner
    // quote is doubled.
    a.put("NOTE", Value("riga uno\r\ncon \"virgolette\""));
    a.append();
    a.put("CLIENTE", Value("Cancellata"));
    // Row 2 is deleted, so plain dump leaves it out and the !DELETED() condition keeps it out of
    // the index: info reports "Chiavi: 2" though the table has 3 rows.
    a.markDeleted();
    a.append();
    // Leading spaces are kept, so the value is quoted in the CSV and, since a space sorts before
    // letters, BRUNO comes first in key order.
    a.put("CLIENTE", Value("  Bruno"));
    // Stored with two decimals, this appears as -1.00 in the dump.
    a.put("PREZZO", Value(-1));
    engine::IndexSpec s;
    s.file = dir.file("PRESTAZI.NTX");
    // keyText and conditionText are only the texts written into the index header and shown by
    // info; the lambdas compute the actual key and filter.
    s.keyText = "UPPER( cliente )";
    s.key = [](engine::WorkArea& w) {
        std::string t = w.get("CLIENTE").text();
        // The byte 0xE0 stays as it is under toupper here, which is why the keys output shows
        // "CITT\xC3\xA0" and not a changed letter.
        for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return Value(t);
    };
    s.conditionText = "!DELETED()";
    s.condition = [](engine::WorkArea& w) { return !w.deleted(); };
    // The key is as wide as CLIENTE, hence "Lunghezza chiave: 12".
    a.createIndex(s);
}

TEST(Veltdb, InfoOfTableAndIndex) {
    TempDir dir;
    makeTable(dir);
    Result t = veltdb({"info", dir.file("PRESTAZI.DBF")});
    ASSERT_EQ(t.code, 0) << t.err;
    EXPECT_NE(t.out.find("Versione: 0xF5"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Righe: 3\n"), std::string::npos);
    EXPECT_NE(t.out.find("Lunghezza riga: 38\n"), std::string::npos);
    EXPECT_NE(t.out.find("  PREZZO     N    6  2\n"), std::string::npos) << t.out;
    // The header's last update date is today's, since makeTable has just written the file.
    EXPECT_NE(t.out.find("Ultimo aggiornamento: " + Date::today().toString()), std::string::npos);
    Result i = veltdb({"info", dir.file("PRESTAZI.NTX")});
    ASSERT_EQ(i.code, 0) << i.err;
    EXPECT_NE(i.out.find("  PRESTAZI\n    Chiave: UPPER( cliente )\n    Condizione: !DELETED()\n"
                         "    Lunghezza chiave: 12\n    Chiavi: 2\n"),
              std::string::npos)
        << i.out;
}

TEST(Veltdb, DumpWritesCsvInUtf8) {
    TempDir dir;
    makeTable(dir);
    Result d = veltdb({"dump", dir.file("PRESTAZI.DBF")});
    ASSERT_EQ(d.code, 0) << d.err;
    // Rows end in CR LF; a blank date prints as empty, an unset logical as F and numbers always
    // with two decimals; unquoted values are those with no comma, quote, line break or leading
    // space.
    EXPECT_EQ(d.out,
              "CLIENTE,PREZZO,DATA,ABBONAM,NOTE\r\n"
              "\"Citt\xC3\xA0, Anna\",12.50,09/03/2024,T,\"riga uno\r\ncon \"\"virgolette\"\"\"\r\n"
              "\"  Bruno\",-1.00,,F,\r\n");
    Result all = veltdb({"dump", dir.file("PRESTAZI.DBF"), "--deleted"});
    ASSERT_EQ(all.code, 0);
    // --deleted adds a trailing _DELETED column, T for the deleted row, and includes that row.
    EXPECT_NE(all.out.find("CLIENTE,PREZZO,DATA,ABBONAM,NOTE,_DELETED\r\n"), std::string::npos);
    EXPECT_NE(all.out.find("Cancellata,0.00,,F,,T\r\n"), std::string::npos) << all.out;
}

// A row whose note cannot be read is named on the error output and left out; the rows after it
// are still exported and the command ends in failure.
TEST(Veltdb, DumpGoesOnPastABadRow) {
    TempDir dir;
    makeTable(dir);
    {
        engine::WorkArea a(1);
        ASSERT_TRUE(a.open(dir.file("PRESTAZI"), engine::OpenOptions::exclusive()));
        a.append();
        a.put("CLIENTE", Value("Dopo"));
        a.put("NOTE", Value("nota sana"));
    }
    // Row 1's note reference points past the end of the memo file.
    engine::DbfFile file;
    // Opened at the file level to corrupt one row, bypassing the WorkArea checks.
    file.open(dir.file("PRESTAZI.DBF"), false, false);
    std::string row;
    ASSERT_TRUE(file.readRow(1, row));
    // NOTE is the last field and 10 bytes wide; its memo block number is overwritten with 99999,
    // right-aligned, which lies past the end of PRESTAZI.DBT.
    row.replace(static_cast<std::size_t>(file.fields().back().offset), 10, "     99999");
    file.writeRow(1, row);
    file.close();
    Result d = veltdb({"dump", dir.file("PRESTAZI.DBF")});
    // Exit code 1 even though the other rows were written to standard output.
    EXPECT_EQ(d.code, 1);
    EXPECT_EQ(d.out,
              "CLIENTE,PREZZO,DATA,ABBONAM,NOTE\r\n"
              "\"  Bruno\",-1.00,,F,\r\n"
              "Dopo,0.00,,F,nota sana\r\n");
    // One line per skipped row naming the row and field, then a closing count of skipped rows.
    EXPECT_EQ(d.err,
              "veltdb: riga 1 non esportata, campo NOTE: file danneggiato: blocco memo 99999 "
              "oltre la fine del file (" +
                  dir.file("PRESTAZI.DBT") + ")\nveltdb: 1 riga non esportata\n");
    Result all = veltdb({"dump", dir.file("PRESTAZI.DBF"), "--deleted"});
    EXPECT_EQ(all.code, 1);
    EXPECT_NE(all.out.find("Cancellata,0.00,,F,,T\r\n\"  Bruno\",-1.00,,F,,F\r\nDopo,"),
              std::string::npos)
        << all.out;
}

TEST(Veltdb, KeysInIndexOrder) {
    TempDir dir;
    makeTable(dir);
    Result k = veltdb({"keys", dir.file("PRESTAZI.NTX")});
    ASSERT_EQ(k.code, 0) << k.err;
    // Each line is the key then the record number; row 2 is absent because the index condition
    // left it out.
    EXPECT_EQ(k.out, "  BRUNO 3\nCITT\xC3\xA0, ANNA 1\n");
    Result h = veltdb({"keys", dir.file("PRESTAZI.NTX"), "PRESTAZI", "--hex"});
    ASSERT_EQ(h.code, 0) << h.err;
    // 12 key bytes as 24 hex digits, a space and the record number make the 26 characters
    // compared; the trailing 20s are the padding of the 12-wide key.
    EXPECT_EQ(h.out.substr(0, 26), "20204252554E4F2020202020 3");
    // A tag name the index file does not hold fails with code 1.
    Result missing = veltdb({"keys", dir.file("PRESTAZI.NTX"), "NONE"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("tag inesistente"), std::string::npos);
}

TEST(Veltdb, ImportRoundTripsADump) {
    TempDir dir;
    makeTable(dir);
    // Dumping with --deleted lets the copy get the deletion flag back through _DELETED, so dumping
    // the copy gives the same text.
    Result d = veltdb({"dump", dir.file("PRESTAZI.DBF"), "--deleted"});
    engine::testing::writeFile(dir.file("rows.csv"), d.out);
    engine::createTable(dir.file("COPIA"), kFields);
    Result i = veltdb({"import", dir.file("COPIA.DBF"), dir.file("rows.csv")});
    ASSERT_EQ(i.code, 0) << i.err;
    EXPECT_EQ(i.out, "3 righe aggiunte a " + dir.file("COPIA.DBF") + "\n");
    EXPECT_EQ(veltdb({"dump", dir.file("COPIA.DBF"), "--deleted"}).out, d.out);
    // Columns the CSV lacks stay blank; the column order is the header's.
    engine::testing::writeFile(dir.file("few.csv"), "NOTE,cliente\nmemo,Zeta\n");
    ASSERT_EQ(veltdb({"import", dir.file("COPIA.DBF"), dir.file("few.csv")}).code, 0);
    Result after = veltdb({"dump", dir.file("COPIA.DBF")});
    EXPECT_NE(after.out.find("Zeta,0.00,,F,memo\r\n"), std::string::npos) << after.out;
}

// Every tag of the table's index file gets the imported rows' keys.
TEST(Veltdb, ImportKeepsEveryTagOfTheIndexFile) {
    TempDir dir;
    makeTable(dir);
    {
        engine::WorkArea a(1);
        ASSERT_TRUE(a.open(dir.file("PRESTAZI"), engine::OpenOptions::exclusive()));
        // The existing index file is attached first so that createIndex adds a second tag, PREZZO,
        // to the same file.
        a.addIndex(dir.file("PRESTAZI.NTX"));
        engine::IndexSpec s;
        s.file = dir.file("PRESTAZI.NTX");
        s.tag = "PREZZO";
        s.keyText = "prezzo";
        s.key = [](engine::WorkArea& w) { return w.get("PREZZO"); };
        s.conditionText = "!DELETED()";
        s.condition = [](engine::WorkArea& w) { return !w.deleted(); };
        a.createIndex(s);
    }
    engine::testing::writeFile(dir.file("new.csv"), "CLIENTE,PREZZO\nNuova,7.25\n");
    Result i = veltdb({"import", dir.file("PRESTAZI.DBF"), dir.file("new.csv")});
    ASSERT_EQ(i.code, 0) << i.err;
    EXPECT_EQ(veltdb({"keys", dir.file("PRESTAZI.NTX")}).out,
              "  BRUNO 3\nCITT\xC3\xA0, ANNA 1\nNUOVA 4\n");
    // Numeric keys are 8 bytes (16 hex digits) and sort by value, negatives first, so the new row
    // 4 falls between rows 3 and 1.
    Result byPrice = veltdb({"keys", dir.file("PRESTAZI.NTX"), "PREZZO", "--hex"});
    // -1.00 (row 3), 7.25 (the new row 4), 12.50 (row 1).
    EXPECT_TRUE(std::regex_match(byPrice.out,
                                 std::regex("[0-9A-F]{16} 3\n[0-9A-F]{16} 4\n[0-9A-F]{16} 1\n")))
        << byPrice.out;
}

// A row that does not fit gives an error naming the line and the field, and nothing of the
// file is appended.
TEST(Veltdb, ImportRefusesRowsThatDoNotFit) {
    struct Case {
        std::string csv;
        std::string message;
    };
    const Case cases[] = {
        {"CLIENTE\nok\nun nome troppo lungo\n",
         "riga 3, campo CLIENTE: testo di 20 caratteri in un campo di 12"},
        {"PREZZO\n1.5\n1234.5\n",
         "riga 3, campo PREZZO: il numero 1234.5 non entra in 6 caratteri"},
        {"PREZZO\n1.505\n", "riga 2, campo PREZZO: troppi decimali"},
        {"PREZZO\n1;5\n", "riga 2, campo PREZZO: numero non valido \"1;5\""},
        {"DATA\n31/02/2024\n", "riga 2, campo DATA: data non valida"},
        {"ABBONAM\nS\n", "riga 2, campo ABBONAM: valore logico non valido"},
        {"CLIENTE\n\xE2\x98\x83\n", "riga 2, campo CLIENTE: carattere non rappresentabile"},
        {"NOME\nx\n", "riga 1: la tabella non ha il campo \"NOME\""},
        {"CLIENTE,PREZZO\nx\n", "riga 2: 1 valori invece di 2"},
        {"CLIENTE\n\"aperta\n", "virgolette non chiuse"},
        {"NOTE,PREZZO\n\"multi\nline\",1\nx,y\n", "riga 4, campo PREZZO: numero non valido"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        engine::createTable(dir.file("T"), kFields);
        engine::testing::writeFile(dir.file("in.csv"), c.csv);
        Result r = veltdb({"import", dir.file("T.DBF"), dir.file("in.csv")});
        EXPECT_EQ(r.code, 1) << c.csv;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        engine::WorkArea a(1);
        ASSERT_TRUE(a.open(dir.file("T.DBF")));
        // No rows at all: even the valid lines before the bad one are not appended.
        EXPECT_EQ(a.rowCount(), 0u) << c.csv;
    }
}

TEST(Veltdb, ClearErrorsForBadFiles) {
    TempDir dir;
    // A file of 28 bytes that exists but does not hold a readable table.
    engine::testing::writeFile(dir.file("BAD.DBF"),
                               std::string("\x30garbage that is not a table", 28));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // Usage mistakes exit with 2; missing or unreadable files exit with 1.
    const Case cases[] = {
        {{}, 2, "uso: veltdb"},
        {{"frobnicate", "x"}, 2, "uso: veltdb"},
        {{"dump"}, 2, "uso: veltdb"},
        {{"dump", "x", "--strange"}, 2, "opzione sconosciuta --strange"},
        {{"info", dir.file("BAD.DBF")}, 1, "Il file " + dir.file("BAD.DBF") + " risulta corrotto."},
        {{"dump", dir.file("NONE.DBF")}, 1, "file inesistente"},
        {{"keys", dir.file("BAD.DBF")}, 1, "risulta corrotto"},
    };
    for (const Case& c : cases) {
        Result r = veltdb(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(Veltdb, HelpPrintsTheUsageAndSucceeds) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"dump", "--help"}, {"demo", "--help"}}) {
        Result r = veltdb(args);
        EXPECT_EQ(r.code, 0) << args.front();
        EXPECT_EQ(r.out.rfind("uso: veltdb", 0), 0u) << args.front();
        EXPECT_EQ(r.err, "") << args.front();
    }
}

// A table is named as the program names it: without ".DBF" and in any letter case.
TEST(Veltdb, TablesAreFoundWithoutExtensionInAnyCase) {
    TempDir dir;
    makeTable(dir);
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // the start of the output
    };
    // Each spelling of the table name, with or without extension and in any case, must reach the
    // same files.
    const Case cases[] = {
        {{"dump", dir.file("PRESTAZI")}, "CLIENTE,PREZZO"},
        {{"dump", dir.file("prestazi")}, "CLIENTE,PREZZO"},
        {{"dump", dir.file("Prestazi.dbf")}, "CLIENTE,PREZZO"},
        {{"info", dir.file("prestazi")}, "Tabella: "},
        {{"info", dir.file("prestazi.ntx")}, "Indice: "},
        {{"keys", dir.file("prestazi")}, "  BRUNO"},
    };
    for (const Case& c : cases) {
        Result r = veltdb(c.args);
        EXPECT_EQ(r.code, 0) << c.args[1] << ": " << r.err;
        EXPECT_EQ(r.out.rfind(c.expected, 0), 0u) << c.args[1] << ": " << r.out;
    }
    // A bare name in the current folder, as the operator types it there.
    const auto before = std::filesystem::current_path();
    // The working directory is process-wide; it is restored right after both runs and before any
    // check that could return early.
    std::filesystem::current_path(dir.file(""));
    Result bare = veltdb({"dump", "prestazi"});
    Result missing = veltdb({"dump", "TIPIPRE"});
    std::filesystem::current_path(before);
    EXPECT_EQ(bare.code, 0) << bare.err;
    EXPECT_EQ(bare.out.rfind("CLIENTE,PREZZO", 0), 0u);
    EXPECT_EQ(missing.code, 1);
    // The error repeats the name as the operator typed it, without an added extension or folder.
    EXPECT_NE(missing.err.find("file inesistente: TIPIPRE"), std::string::npos) << missing.err;
}

TEST(Veltdb, ProgramExitCodes) {
    TempDir dir;
    makeTable(dir);
    // Runs the built program as a separate process through the shell with its output discarded; a
    // process ended by a signal gives -1.
    auto exitOf = [](const std::string& command) {
        int status = std::system((command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The real program must map the same cases to the same exit codes as run(): 0 on success, 1 on
    // file errors, 2 on usage errors, 0 for --help.
    EXPECT_EQ(exitOf(std::string(VELTDB_PROGRAM) + " info " + dir.file("PRESTAZI.DBF")), 0);
    EXPECT_EQ(exitOf(std::string(VELTDB_PROGRAM) + " info " + dir.file("MISSING.DBF")), 1);
    EXPECT_EQ(exitOf(std::string(VELTDB_PROGRAM)), 2);
    EXPECT_EQ(exitOf(std::string(VELTDB_PROGRAM) + " --help"), 0);
}

}  // namespace
}  // namespace velt::veltdb
