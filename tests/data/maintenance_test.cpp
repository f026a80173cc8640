/*
 * Tests the archive maintenance run (MANUTENZIONE) against a temporary data folder. Each test
 * creates the catalogue's tables, then removes, corrupts or holds some of them, or rewrites a
 * table's tail bytes. It then runs the maintenance and checks the prompts shown, which index files
 * exist, the packed rows and the index order. It also checks that no work area stays open
 * afterwards. The last test reproduces interrupted writes byte by byte and compares
 * checkDataFolder's report before the run with what maintenance recovers.
 */
#include "data/maintenance.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/check.h"
#include "data/data_fixture.h"
#include "data/engine/work_areas.h"
#include "data/temp_folder.h"
#include "data/upgrade.h"

using namespace velt;
using namespace velt::test;
using engine::WorkArea;
namespace fs = std::filesystem;

namespace {

// Members are built in declaration order, so the scripted prompt exists before `use` takes a
// reference to it, and `use` is destroyed before it.
struct MaintenanceTest : ::testing::Test {
    TempFolder dir;
    ScriptedPrompt p;
    ScopedPrompt use{p};
    TestFailureHandler handler;
    CloseAllAtEnd closeAll;

    // Creates every catalogue table with its catalogue fields so that each data file is present;
    // the cancel test shows that this builds no index file.
    void makeAllTables() {
        for (const auto& t : catalogue()) DBGEN(t.name, t.fields);
    }
};

// (record number, key) of every row of the index in its order.
std::vector<std::pair<std::uint32_t, std::string>> indexRows(const std::string& table,
                                                             const std::string& index) {
    // Opening the index as the active order makes goTop/skip walk in key order, so the pairs come
    // out sorted by key, not by record number; keys are right-trimmed so expectations can be
    // written without padding.
    ScopedTable t(table);
    ORDADD(index);
    WorkArea& a = t.table();
    std::vector<std::pair<std::uint32_t, std::string>> out;
    for (a.goTop(); !a.eof(); a.skip(1)) out.emplace_back(a.recno(), trimRight(a.currentKey()));
    return out;
}

}  // namespace

TEST_F(MaintenanceTest, CancelTouchesNothing) {
    makeAllTables();
    // The only scripted answer goes to the confirmation question; after Cancel there is no wait
    // text and no index file, which shows that nothing was rebuilt.
    p.answers.push_back(button::kCancel);
    MANUTENZIONE();
    EXPECT_EQ(p.messages(),
              std::vector<std::string>{"La manutenzione potrebbe\r\nrichiedere del tempo.\r\n"
                                       "Confermi l'operazione?"});
    EXPECT_TRUE(p.waitTexts.empty());
    EXPECT_FALSE(fs::exists(dir / "PRESTAZI.NTX"));
}

// The "*" column marks Verdi Anna deleted: packing leaves 2 rows, so "bianchi Lia" moves from
// record 3 to record 2, and UPPER in the key puts it before "ROSSI MARIO".
TEST_F(MaintenanceTest, PacksAndRebuildsEveryIndex) {
    makeAllTables();
    makeCatalogueTable(
        "CLIENTI", {{{"CLIENTE", Value("Rossi Mario")}, {"BARRE", Value("300")}},
                    {{"CLIENTE", Value("Verdi Anna")}, {"BARRE", Value("100")}, {"*", Value(true)}},
                    {{"CLIENTE", Value("bianchi Lia")}, {"BARRE", Value("200")}}});
    makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("Viso")}}, {{"TIPO", Value("Corpo")}}});
    // With no argument the run asks first; the single message counted below is that question, and
    // the one wait text shows the whole run used a single wait box, closed at the end.
    MANUTENZIONE();
    EXPECT_EQ(p.waitTexts, std::vector<std::string>{"Manutenzione degli archivi in corso."});
    EXPECT_EQ(p.messages().size(), 1u);  // the question
    EXPECT_FALSE(p.waitBox.has_value());
    EXPECT_TRUE(engine::WorkAreas::openAreas().empty());
    for (const auto& index : indexCatalogue()) {
        // Every index in the index catalogue except USERS must exist as a file after the run.
        if (index.name != "USERS") {
            EXPECT_TRUE(fs::exists(dir / (index.name + ".NTX"))) << index.name;
        }
    }

    {
        ScopedTable t("CLIENTI");
        EXPECT_EQ(t.table().rowCount(), 2u);
        t.table().goTo(2);
        EXPECT_EQ(trimRight(t.table().get("CLIENTE").text()), "bianchi Lia");
    }
    using Keys = std::vector<std::pair<std::uint32_t, std::string>>;
    EXPECT_EQ(indexRows("CLIENTI", "CLIENTI"), (Keys{{2, "BIANCHI LIA"}, {1, "ROSSI MARIO"}}));
    EXPECT_EQ(indexRows("CLIENTI", "CLIENTI2"), (Keys{{2, "200"}, {1, "300"}}));
    // A table without deleted rows keeps its rows; its index is rebuilt.
    EXPECT_EQ(indexRows("TIPIPRE", "TIPIPRE"), (Keys{{2, "CORPO"}, {1, "VISO"}}));

    // The index files hold the key text without "FIELD -> " and the condition.
    struct Stored {
        const char* table;
        const char* index;
        const char* key;
    } stored[] = {
        {"PRESTAZI", "PRESTAZI", "DTOS( data ) + ora"},
        {"CLIENTI", "CLIENTI", "UPPER( cliente )"},
        {"CLIENTI", "CLIENTI2", "barre"},
        {"ABBONAM", "ABBONAM", "cliente + DTOS( data )"},
        {"MACCHINE", "MACCHINE", "UPPER( macchina )"},
        {"TIPIPRE", "TIPIPRE", "UPPER( tipo )"},
        {"TIPIABB", "TIPIABB", "UPPER( tipo )"},
    };
    // Reopening each index file as order 1 reads back what was written into its header: the key
    // text, the "!DELETED()" condition and the order name.
    for (const auto& s : stored) {
        ScopedTable t(s.table);
        ORDADD(s.index);
        EXPECT_EQ(t.table().orderKeyText(1), s.key) << s.index;
        EXPECT_EQ(t.table().orderCondition(1), "!DELETED()") << s.index;
        EXPECT_EQ(t.table().orderName(1), s.index);
    }
}

TEST_F(MaintenanceTest, IndexesFollowLaterChanges) {
    makeAllTables();
    makeCatalogueTable("TIPIABB", {{{"TIPO", Value("Dieci")}}});
    // Passing false skips the confirmation question: no answer is scripted and later tests with
    // false see only error messages.
    MANUTENZIONE(false);
    {
        ScopedTable t("TIPIABB");
        // The index is open while appending, so the new key goes into it; with key UPPER(tipo),
        // goTop then lands on "CINQUE" (record 2), which DBDEL deletes, and the "!DELETED()"
        // condition keeps it out of the walk, leaving only record 1.
        ORDADD("TIPIABB");
        DBAPP();
        t.table().put("TIPO", Value("Cinque"));
        // The appended row is written and its lock released before the record pointer is moved to
        // the top.
        t.table().flush();
        t.table().unlockAll();
        t.table().goTop();
        DBDEL();
    }
    using Keys = std::vector<std::pair<std::uint32_t, std::string>>;
    EXPECT_EQ(indexRows("TIPIABB", "TIPIABB"), (Keys{{1, "DIECI"}}));
}

TEST_F(MaintenanceTest, MissingTableStopsThereAfterTheOthers) {
    makeAllTables();
    // TIPIABB is the last table whose index is built, so the six indexes before it are expected on
    // disk while TIPIABB.NTX is not.
    fs::remove(dir / "TIPIABB.DBF");
    MANUTENZIONE(false);
    ASSERT_EQ(p.messages().size(), 1u);
    EXPECT_EQ(p.messages()[0], "Impossibile aprire il file TIPIABB.DBF.");
    EXPECT_EQ(p.waitTexts, std::vector<std::string>{"Ricostruzione degli indici in corso."});
    EXPECT_FALSE(p.waitBox.has_value());
    for (const char* done : {"PRESTAZI", "CLIENTI", "CLIENTI2", "ABBONAM", "MACCHINE", "TIPIPRE"})
        EXPECT_TRUE(fs::exists(dir / (std::string(done) + ".NTX"))) << done;
    EXPECT_FALSE(fs::exists(dir / "TIPIABB.NTX"));
    EXPECT_TRUE(engine::WorkAreas::openAreas().empty());
}

// A table that fails in the middle is reported, and the tables after it still get their indexes.
TEST_F(MaintenanceTest, FailedTablesAreReportedAndTheOthersStillDone) {
    makeAllTables();
    // One table is missing and one holds bytes that are not a table; the two errors use different
    // texts and appear in catalogue order, and the tables after them still get their indexes.
    fs::remove(dir / "CLIENTI.DBF");
    writeFile(dir / "ABBONAM.DBF", "not a table");
    MANUTENZIONE(false);
    EXPECT_EQ(p.messages(), (std::vector<std::string>{"Impossibile aprire il file CLIENTI.DBF.",
                                                      "Il file ABBONAM.DBF risulta corrotto."}));
    for (const char* done : {"PRESTAZI", "MACCHINE", "TIPIPRE", "TIPIABB"})
        EXPECT_TRUE(fs::exists(dir / (std::string(done) + ".NTX"))) << done;
    for (const char* missing : {"CLIENTI", "CLIENTI2", "ABBONAM"})
        EXPECT_FALSE(fs::exists(dir / (std::string(missing) + ".NTX"))) << missing;
    EXPECT_TRUE(engine::WorkAreas::openAreas().empty());
    EXPECT_FALSE(p.waitBox.has_value());
}

TEST_F(MaintenanceTest, WaitsForStationsToLetGo) {
    makeAllTables();
    // The other station opens MACCHINE, signals 'o' once it holds it, then blocks until a byte
    // arrives; the main side waits for 'o' so maintenance starts only while the table is held.
    Station other([](int up, int down) {
        TestFailureHandler quiet;
        DBOPEN(true, "MACCHINE");
        Station::tell(up, 'o');
        Station::hear(down);
    });
    ASSERT_EQ(other.receive(), 'o');
    // Sends 'x' to the other station the moment maintenance shows the "turn off all terminals"
    // box, so the hold ends and the run can resume with a second rebuild wait text, as expected
    // below.
    struct Releasing : ScriptedPrompt {
        Station* other;
        void openWaitBox(const WaitBoxSpec& spec) override {
            ScriptedPrompt::openWaitBox(spec);
            if (spec.text == "Spegnere tutti i terminali...") other->send('x');
        }
    } waiting;
    waiting.other = &other;
    // This local ScopedPrompt installs the releasing prompt in place of the fixture's for the rest
    // of the test.
    ScopedPrompt use(waiting);
    MANUTENZIONE(false);
    EXPECT_EQ(waiting.waitTexts,
              (std::vector<std::string>{"Ricostruzione degli indici in corso.",
                                        "Spegnere tutti i terminali...",
                                        "Ricostruzione degli indici in corso."}));
    EXPECT_TRUE(fs::exists(dir / "TIPIABB.NTX"));
    EXPECT_EQ(other.finish(), 0);
}

namespace {

// The rows of TIPIPRE as a lost count update or a torn append leaves them.
struct TailShape {
    std::uint32_t rows;     // rows written (row i holds typeName(i))
    std::uint32_t deleted;  // this row is marked deleted (0: none)
    // A count below `rows` imitates a lost count update, where the rows after `counted` are on
    // disk but not counted.
    std::uint32_t counted;  // row count put in the header
    int tornBytes;          // bytes of a half-written row added after the rows
    bool endByte;           // the file ends with 0x1A
    int blankRows;          // blank rows after the others, as a failed append leaves them
};

// `checkLines` leaves out the "key for a row that does not exist" lines, which the test adds for
// each uncounted row; `messages` must match the maintenance output exactly.
struct TailCase {
    const char* what;
    TailShape shape;
    std::vector<std::string> checkLines;  // of the table's data file
    std::vector<std::string> messages;    // of the maintenance
};

// Zero-padding below 10 keeps names in row order under a text key: typeName(3) is "Tipo 03",
// typeName(12) is "Tipo 12", so index order equals record order.
std::string typeName(std::uint32_t i) {
    return (i < 10 ? "Tipo 0" : "Tipo ") + std::to_string(i);
}

// The end byte is taken off first so that blank rows and torn bytes go right after the last row;
// the count and the deletion mark are written last, and their offsets come from the header.
void reshape(const std::string& path, const TailShape& shape) {
    std::string bytes = readFile(path);
    ASSERT_EQ(bytes.back(), '\x1A');
    bytes.pop_back();
    std::string torn = " Tipo torn" + std::string(20, ' ');
    torn.resize(static_cast<std::size_t>(shape.tornBytes));
    const std::size_t rowLength =
        static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    bytes += std::string(rowLength * static_cast<std::size_t>(shape.blankRows), ' ');
    bytes += torn;
    if (shape.endByte) bytes += '\x1A';
    // The count is stored little-endian in bytes 4 to 7: counted 3 gives 03 00 00 00.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((shape.counted >> (8 * i)) & 0xFF);
    if (shape.deleted) {
        const std::size_t headerLength =
            static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        // The deletion mark goes on the first byte of row `deleted`: for deleted 5 that is header
        // length plus 4 row lengths.
        bytes[headerLength + (shape.deleted - 1) * rowLength] = '*';
    }
    writeFile(path, bytes);
}

}  // namespace

// Rows after the header's count are kept (the file's size tells how many whole rows it holds);
// a half-written last row is dropped and said so, never made into a row.
TEST_F(MaintenanceTest, RowsBeyondTheHeaderCountAreRecoveredNotCutOff) {
    const std::string file = "Il file TIPIPRE.DBF ";
    const std::string recovered = "sono state recuperate.";
    const std::string dropped = "sono stati scartati.";
    auto beyond = [](const std::string& rows, int counted) {
        return rows + " oltre il numero indicato nell'intestazione (" + std::to_string(counted) +
               ")";
    };
    auto torn = [](int bytes) { return std::to_string(bytes) + " byte di una riga incompleta"; };
    // For example, "count behind" writes 5 rows, counts 3 and deletes row 5: the checker sees 2
    // uncounted rows, and maintenance recovers them and packs the deleted one, leaving Tipo 01 to
    // Tipo 04. Blank rows from failed appends are neither reported nor kept.
    const TailCase cases[] = {
        {"count lost entirely",
         {50, 0, 0, 0, true, 0},
         {"TIPIPRE.DBF: " + beyond("50 righe", 0)},
         {file + "conteneva " + beyond("50 righe", 0) + ":\r\n" + recovered}},
        {"count behind, a deleted row among the uncounted",
         {5, 5, 3, 0, true, 0},
         {"TIPIPRE.DBF: " + beyond("2 righe", 3)},
         {file + "conteneva " + beyond("2 righe", 3) + ":\r\n" + recovered}},
        {"torn append: part of a row written",
         {4, 0, 4, 10, false, 0},
         {"TIPIPRE.DBF: " + torn(10) + " in fondo al file"},
         {file + "terminava con " + torn(10) + ":\r\n" + dropped}},
        {"torn append: the row written, its count not",
         {5, 0, 4, 0, false, 0},
         {"TIPIPRE.DBF: " + beyond("1 riga", 4)},
         {file + "conteneva " + beyond("1 riga", 4) + ":\r\n\xE8 stata recuperata."}},
        {"uncounted rows and a torn one",
         {6, 0, 4, 7, true, 0},
         {"TIPIPRE.DBF: " + beyond("2 righe", 4), "TIPIPRE.DBF: " + torn(7) + " in fondo al file"},
         {file + "conteneva " + beyond("2 righe", 4) + ":\r\n" + recovered + "\r\n" + file +
          "terminava con " + torn(7) + ":\r\n" + dropped}},
        {"failed appends: their blank rows uncounted", {4, 0, 4, 0, false, 2}, {}, {}},
        {"failed append after uncounted rows",
         {6, 0, 4, 0, true, 1},
         {"TIPIPRE.DBF: " + beyond("2 righe", 4)},
         {file + "conteneva " + beyond("2 righe", 4) + ":\r\n" + recovered}},
        {"sound file", {4, 0, 4, 0, true, 0}, {}, {}},
        {"sound file without the end byte", {4, 0, 4, 0, false, 0}, {}, {}},
    };
    // Creates every table and index once, so that only TIPIPRE, rewritten in each case, can make
    // checkDataFolder report anything.
    ASSERT_TRUE(AGGIORNADATABASE());
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TailShape& shape = c.shape;
        std::vector<Row> rows;
        std::vector<std::string> live;
        for (std::uint32_t i = 1; i <= shape.rows; ++i) {
            rows.push_back({{"TIPO", Value(typeName(i))}});
            if (i != shape.deleted) live.push_back(typeName(i));
        }
        // The index is built before reshape, so it holds keys for every written row, including
        // those the header will no longer count; its condition matches the one maintenance writes.
        makeCatalogueTable("TIPIPRE", rows);
        {
            ScopedTable t("TIPIPRE", {}, false);
            const CatalogueIndex* index = findIndex("TIPIPRE");
            ORDCONDSET(kIndexCondition, notDeleted());
            ORDBUILD(index->name, {}, index->keyText, catalogueKey(*index));
        }
        reshape(dir / "TIPIPRE.DBF", shape);

        // The index keys of the uncounted rows point past the counted ones.
        std::vector<std::string> lines = c.checkLines;
        // With counted 3 and 5 rows, rows 4 and 5 get a line each, since their keys point beyond
        // the rows the header admits.
        for (std::uint32_t r = shape.counted + 1; r <= shape.rows; ++r)
            lines.push_back("TIPIPRE.NTX: chiave per la riga " + std::to_string(r) +
                            " che non esiste");
        EXPECT_EQ(checkDataFolder(dir.path()), lines);

        // No question is asked, so the messages are exactly the case's recovery or drop notices,
        // and the table must then hold only the live rows and pass the check.
        MANUTENZIONE(false);
        EXPECT_EQ(p.messages(), c.messages);
        {
            ScopedTable t("TIPIPRE");
            EXPECT_EQ(t.table().rowCount(), live.size());
            std::vector<std::string> names;
            for (const auto& name : column(t.table(), "TIPO")) names.push_back(trimRight(name));
            EXPECT_EQ(names, live);
        }
        EXPECT_TRUE(checkDataFolder(dir.path()).empty());
        // Clears the recorded output so the next case's messages are compared from empty.
        p.shown.clear();
    }
}
