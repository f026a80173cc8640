/*
 * Tests checkDataFolder, which returns one text line per problem found in a data folder, and
 * checkMemoReferences, which reports only bad memo references. The fixture creates the tables,
 * puts two rows in TIPIPRE and runs AGGIORNADATABASE(true), so the folder starts with nothing to
 * report. Each test then damages files directly, through DbfFile or raw byte edits that the
 * engine's index upkeep never sees, and compares the resulting report line by line.
 */
#include "data/check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/data_fixture.h"
#include "data/engine/dbf_file.h"
#include "data/temp_folder.h"
#include "data/upgrade.h"

using namespace velt;
using namespace velt::test;
namespace fs = std::filesystem;

namespace {

struct CheckTest : ::testing::Test {
    TempFolder dir;
    ScriptedPrompt p;
    ScopedPrompt use{p};
    TestFailureHandler handler;
    CloseAllAtEnd closeAll;

    void SetUp() override {
        ASSERT_TRUE(AGGIORNADATABASE());
        makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("Viso")}}, {{"TIPO", Value("Corpo")}}});
        // Run again after the rows are added, so that the indexes agree with the data before any
        // test damages it.
        ASSERT_TRUE(AGGIORNADATABASE(true));
    }

    // Changes row bytes behind the engine's back, as a broken writer would.
    void rawRow(const std::string& table, std::uint32_t recno,
                const std::function<void(std::string&)>& change) {
        // Working through DbfFile alone updates no index, and that is what creates the mismatches
        // the tests look for.
        engine::DbfFile file;
        file.open(dir / (table + ".DBF"), false, false);
        std::string row;
        // A missing row fails the test and returns before change is called.
        ASSERT_TRUE(file.readRow(recno, row));
        change(row);
        file.writeRow(recno, row);
        file.close();
    }
};

}  // namespace

TEST_F(CheckTest, SoundFolderHasNothingToReport) {
    EXPECT_TRUE(checkDataFolder(dir.path()).empty());
}

// The expected vector fixes the order of the report, so a change in the order of the checks fails
// here.
TEST_F(CheckTest, ReportsWhatDiffers) {
    fs::remove(dir / "MACCHINE.NTX");
    fs::remove(dir / "ABBONAM.DBF");
    // TIPIABB is recreated with BUONI as N 4 0, an extra ALTRO field and no PREZZO; the report
    // mentions the width and the missing field but not the extra one.
    makeTable("TIPIABB", {{"TIPO", 'C', 20, 0}, {"BUONI", 'N', 4, 0}, {"ALTRO", 'C', 2, 0}}, {});
    // Row 2 of TIPIPRE marked deleted and row 1 changed without their index knowing.
    rawRow("TIPIPRE", 2, [](std::string& row) { row[0] = '*'; });
    // Offset 1 skips the deletion flag byte, so "Mani" overwrites the first four characters of
    // TIPO.
    rawRow("TIPIPRE", 1, [](std::string& row) { row.replace(1, 4, "Mani"); });
    // A row appended without its key.
    {
        engine::DbfFile file;
        file.open(dir / "TIPIPRE.DBF", false, false);
        // A blank row with TIPO set becomes row 3, appended with no index key.
        std::string row = file.blankRow();
        row.replace(1, 5, "Piedi");
        file.appendRow(row);
        file.close();
    }
    auto report = checkDataFolder(dir.path());
    EXPECT_EQ(report, (std::vector<std::string>{
                          "ABBONAM.DBF: manca",
                          "MACCHINE.NTX: manca",
                          "TIPIPRE.NTX: chiave per la riga cancellata 2",
                          "TIPIPRE.NTX: la chiave della riga 1 non corrisponde ai dati",
                          "TIPIPRE.NTX: manca la chiave della riga 3",
                          "TIPIABB.DBF: il campo BUONI \xE8 N 4 0 invece di N 3 0",
                          "TIPIABB.DBF: manca il campo PREZZO",
                      }))
        << report.size();
}

TEST_F(CheckTest, DamagedIndexIsReported) {
    // 600 bytes of 'x' make an unreadable index; only the file name prefix is checked, because the
    // rest of the line is not fixed by this test.
    writeFile(dir / "CLIENTI2.NTX", std::string(600, 'x'));
    auto report = checkDataFolder(dir.path());
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].rfind("CLIENTI2.NTX: ", 0), 0u) << report[0];
}

// A memo reference that leads nowhere is reported with its table, row and field, whatever is
// wrong with it; deleted rows count too, as a recall brings them back.
TEST_F(CheckTest, BadMemoReferencesAreReported) {
    const std::string longNote(100, 'x');  // blocks 16 and 17, so block 17 holds plain text
    struct Case {
        const char* what;
        std::uint32_t recno;
        std::string reference;   // written over the row's NOTE field, unless empty
        std::uint32_t lengthAt;  // the memo block whose stored length is made huge, unless 0
        std::string expected;
        bool deleted = false;  // the row is marked deleted too
    };
    const Case cases[] = {
        {"past the end", 2, "     99999", 0,
         "CLIENTI.DBF: riga 2, campo NOTE: blocco memo 99999 oltre la fine del file"},
        {"in the header", 2, "         3", 0,
         "CLIENTI.DBF: riga 2, campo NOTE: blocco memo 3 nell'intestazione del file"},
        {"inside another memo", 3, "        17", 0,
         "CLIENTI.DBF: riga 3, campo NOTE: il blocco 17 non \xE8 l'inizio di un memo"},
        {"not a number", 2, "      1x16", 0,
         "CLIENTI.DBF: riga 2, campo NOTE: riferimento al memo non valido \"      1x16\""},
        {"length past the end", 1, "", 16,
         "CLIENTI.DBF: riga 1, campo NOTE: il memo del blocco 16 va oltre la fine del file"},
        {"on a deleted row", 3, "      5000", 0,
         "CLIENTI.DBF: riga 3, campo NOTE: blocco memo 5000 oltre la fine del file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for every case so each one starts from clean memo files: one long note, one
        // short note and one row with no note.
        makeCatalogueTable("CLIENTI", {{{"CLIENTE", Value("Rossi")}, {"NOTE", Value(longNote)}},
                                       {{"CLIENTE", Value("Neri")}, {"NOTE", Value("breve")}},
                                       {{"CLIENTE", Value("Bianchi")}}});
        ASSERT_TRUE(AGGIORNADATABASE(true));
        CLOSEALL();
        // Confirms that each case starts from a folder with nothing to report.
        ASSERT_TRUE(checkDataFolder(dir.path()).empty());
        if (!c.reference.empty()) {
            engine::DbfFile file;
            file.open(dir / "CLIENTI.DBF", false, false);
            // NOTE is the last field; its offset locates the ten-byte reference inside the row.
            const engine::FieldInfo note = file.fields().back();
            file.close();
            ASSERT_EQ(note.name, "NOTE");
            rawRow("CLIENTI", c.recno, [&](std::string& row) {
                row.replace(static_cast<std::size_t>(note.offset), 10, c.reference);
                if (c.deleted) row[0] = '*';
            });
        }
        if (c.lengthAt != 0) {
            std::string memo = readFile(dir / "CLIENTI.DBT");
            // Memo blocks are 64 bytes here, so block 16 starts at byte 1024, and bytes 1028 to
            // 1031 hold the stored length that gets overwritten.
            memo.replace(c.lengthAt * 64 + 4, 4, "\x00\xFF\xFF\xFF", 4);
            writeFile(dir / "CLIENTI.DBT", memo);
        }
        const auto report = checkDataFolder(dir.path());
        EXPECT_EQ(report.front(), c.expected);
        EXPECT_EQ(report.size(), c.deleted ? 3u : 1u);  // the deleted row's two index keys
        // checkMemoReferences returns only the memo line, without the index lines that a deleted
        // row adds.
        EXPECT_EQ(checkMemoReferences(dir.path()), std::vector<std::string>{c.expected});
    }
}
