/*
 * Tests the start-up check and upgrade of the archives. AGGIORNADATABASE creates missing tables
 * and indexes, rebuilds indexes when one is missing or unusable, and reports damaged or lost
 * tables. NEEDUPD decides whether a stored table's fields differ from the wanted ones, and MODITAB
 * and CREATEDB convert such a table through the temporary TEMPDBF_ files. Each test runs in a
 * temporary folder with a scripted prompt and points the shared marker path into that folder, so a
 * test can decide whether the marker file exists. Results are read from wait texts, messages, the
 * sorted file list, file bytes, inodes and checkDataFolder.
 */
#include "data/upgrade.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "data/check.h"
#include "data/data_fixture.h"
#include "data/engine/work_areas.h"
#include "data/temp_folder.h"
#include "util/clock.h"
#include "util/marker.h"

using namespace velt;
using namespace velt::test;
using engine::WorkArea;
namespace fs = std::filesystem;

namespace {

// `oldMarker` is declared after `dir`, so the folder exists when the marker path inside it is set;
// the destructor puts back the path that setSharedMarkerPath returned.
struct UpgradeTest : ::testing::Test {
    TempFolder dir;
    ScriptedPrompt p;
    ScopedPrompt use{p};
    TestFailureHandler handler;
    CloseAllAtEnd closeAll;
    std::string oldMarker = setSharedMarkerPath(dir / "zark/NET");
    ~UpgradeTest() override { setSharedMarkerPath(oldMarker); }

    // Sorted so that comparisons do not depend on the order in which the directory is listed.
    std::vector<std::string> folder() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Checks one table entry; answers whether the check completed.
    bool check(const std::string& table, const std::vector<FieldSpec>& fields) {
        return CREATEDB({table}, {fields}, {{}});
    }
    // Converts a table that differs from `fields`.
    bool convert(const std::string& table, const std::vector<FieldSpec>& fields) {
        // Expects a difference first, so a conversion test cannot pass on a table that already had
        // the wanted layout.
        EXPECT_TRUE(NEEDUPD(table, fields)) << table;
        return MODITAB(table, fields);
    }
};

// Returns a copy in which any field with the same name is replaced by `field`; if no name matches,
// the list comes back unchanged.
std::vector<FieldSpec> replaced(std::vector<FieldSpec> fields, const FieldSpec& field) {
    for (auto& f : fields)
        if (f.name == field.name) f = field;
    return fields;
}

// One "NAME TYPE WIDTH DECIMALS;" group per field in stored order, for example "PREZZO N 6 2;".
std::string layout(WorkArea& area) {
    std::string out;
    for (const auto& f : area.fields())
        out += f.name + " " + f.type + " " + std::to_string(f.width) + " " +
               std::to_string(f.decimals) + ";";
    return out;
}

// Tells whether a file was rewritten in place (same inode) or replaced by a new file (new inode).
ino_t inode(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

}  // namespace

TEST_F(UpgradeTest, EmptyFolderGetsEveryTableAndIndexOnce) {
    ASSERT_TRUE(AGGIORNADATABASE());
    // 6 data files, 4 memo files and 7 index files, 17 in all; the same count is used when a
    // stopped creation is checked.
    EXPECT_EQ(folder(),
              (std::vector<std::string>{
                  "ABBONAM.DBF", "ABBONAM.DBT", "ABBONAM.NTX", "CLIENTI.DBF", "CLIENTI.DBT",
                  "CLIENTI.NTX", "CLIENTI2.NTX", "MACCHINE.DBF", "MACCHINE.DBT", "MACCHINE.NTX",
                  "PRESTAZI.DBF", "PRESTAZI.DBT", "PRESTAZI.NTX", "TIPIABB.DBF", "TIPIABB.NTX",
                  "TIPIPRE.DBF", "TIPIPRE.NTX"}));
    std::vector<std::string> expected = {"Verifica archivi in corso..."};
    // One update wait text per table created, then a single index rebuild for all of them.
    for (int i = 0; i < 6; ++i) expected.push_back("Aggiornamento archivi in corso...");
    expected.push_back("Ricostruzione degli indici in corso.");
    EXPECT_EQ(p.waitTexts, expected);
    EXPECT_TRUE(p.messages().empty());
    EXPECT_FALSE(p.waitBox.has_value());
    EXPECT_TRUE(engine::WorkAreas::openAreas().empty());
    for (const auto& table : catalogue()) {
        ScopedTable t(table.name);
        EXPECT_EQ(t.table().rowCount(), 0u);
    }

    // A second start changes nothing.
    std::map<std::string, std::string> before;
    // Byte snapshot of every file, so the second start can be shown to rewrite nothing.
    for (const auto& name : folder()) before[name] = readFile(dir / name);
    p.waitTexts.clear();
    ASSERT_TRUE(AGGIORNADATABASE());
    EXPECT_EQ(p.waitTexts, std::vector<std::string>{"Verifica archivi in corso..."});
    for (const auto& name : folder()) EXPECT_EQ(readFile(dir / name), before[name]) << name;
}

TEST_F(UpgradeTest, MissingIndexRebuildsEverything) {
    ASSERT_TRUE(AGGIORNADATABASE());
    makeCatalogueTable("TIPIPRE",
                       {{{"TIPO", Value("A")}}, {{"TIPO", Value("B")}, {"*", Value(true)}}});
    // Losing one index file is enough to rebuild all of them, and the rebuild also packs: row B,
    // marked deleted, is gone afterwards.
    fs::remove(dir / "CLIENTI2.NTX");
    p.waitTexts.clear();
    ASSERT_TRUE(AGGIORNADATABASE());
    EXPECT_EQ(p.waitTexts, (std::vector<std::string>{"Verifica archivi in corso...",
                                                     "Ricostruzione degli indici in corso."}));
    EXPECT_TRUE(fs::exists(dir / "CLIENTI2.NTX"));
    ScopedTable t("TIPIPRE");
    EXPECT_EQ(t.table().rowCount(), 1u);  // packed
}

// An index file that cannot serve is rebuilt at start like a missing one.
TEST_F(UpgradeTest, UnusableIndexRebuildsEverything) {
    ASSERT_TRUE(AGGIORNADATABASE());
    const std::string sound = readFile(dir / "CLIENTI2.NTX");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"zero length", ""},
        {"not an index", std::string(600, 'x')},
        {"cut short", sound.substr(0, 1024)},
        {"the index of another table", readFile(dir / "TIPIPRE.NTX")},
    };
    // Each case overwrites the same index file; the run must rebuild it, and the checker must then
    // report nothing for the folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "CLIENTI2.NTX", c.bytes);
        p.waitTexts.clear();
        ASSERT_TRUE(AGGIORNADATABASE());
        EXPECT_EQ(p.waitTexts, (std::vector<std::string>{"Verifica archivi in corso...",
                                                         "Ricostruzione degli indici in corso."}));
        EXPECT_EQ(checkDataFolder(dir.path()), std::vector<std::string>{});
    }
    // A sound folder needs no maintenance.
    p.waitTexts.clear();
    ASSERT_TRUE(AGGIORNADATABASE());
    EXPECT_EQ(p.waitTexts, std::vector<std::string>{"Verifica archivi in corso..."});
}

// A damaged table is told and left as it is for the operator, never created anew over it.
TEST_F(UpgradeTest, DamagedTableIsToldAndLeftAlone) {
    ASSERT_TRUE(AGGIORNADATABASE());
    // A zero-length data file stands for a damaged table. The forced run may report it more than
    // once, but every message must be that corruption notice and the file must keep size 0.
    writeFile(dir / "PRESTAZI.DBF", "");
    p.shown.clear();
    ASSERT_TRUE(AGGIORNADATABASE(true));
    ASSERT_FALSE(p.messages().empty());
    for (const auto& text : p.messages()) EXPECT_EQ(text, "Il file PRESTAZI.DBF risulta corrotto.");
    EXPECT_EQ(fs::file_size(dir / "PRESTAZI.DBF"), 0u);
    // The checker still finds the damaged table afterwards, as its single problem.
    EXPECT_EQ(checkDataFolder(dir.path()).size(), 1u);
}

// The files a missing table left behind are kept under a name that says so, not overwritten by
// its creation; the operator is told once.
TEST_F(UpgradeTest, FilesOfAMissingTableAreSetAsideNotOverwritten) {
    // Fixing the clock puts the date 20261212 into the set-aside names, so they can be spelled out
    // exactly.
    clock::ScopedClock day(Date::fromYmd(2026, 12, 12));
    ASSERT_TRUE(AGGIORNADATABASE());
    makeCatalogueTable("CLIENTI",
                       {{{"CLIENTE", Value("Rossi Mario")}, {"NOTE", Value("allergie")}}});
    // The forced run rebuilds the indexes, so the memo and both index files hold the Rossi row
    // before the data file is removed.
    ASSERT_TRUE(AGGIORNADATABASE(true));
    const std::string memo = readFile(dir / "CLIENTI.DBT");
    const std::string byName = readFile(dir / "CLIENTI.NTX");
    const std::string byCode = readFile(dir / "CLIENTI2.NTX");
    const std::string told =
        "Mancava il file CLIENTI.DBF: l'archivio \xE8 stato creato di nuovo, vuoto.\r\n"
        "I file che ne restavano sono conservati con un altro nome:\r\n"
        "CLIENTI.DBT come CLIENTI-ACCANTONATO-20261212.DBT\r\n"
        "CLIENTI.NTX come CLIENTI-ACCANTONATO-20261212.NTX\r\n"
        "CLIENTI2.NTX come CLIENTI2-ACCANTONATO-20261212.NTX";

    // With the data file gone, its memo and indexes are renamed with the ACCANTONATO suffix and a
    // new empty table is created; the moved bytes must match the snapshots.
    fs::remove(dir / "CLIENTI.DBF");
    p.shown.clear();
    ASSERT_TRUE(AGGIORNADATABASE());
    EXPECT_EQ(p.messages(), std::vector<std::string>{told});
    EXPECT_EQ(readFile(dir / "CLIENTI-ACCANTONATO-20261212.DBT"), memo);
    EXPECT_EQ(readFile(dir / "CLIENTI-ACCANTONATO-20261212.NTX"), byName);
    EXPECT_EQ(readFile(dir / "CLIENTI2-ACCANTONATO-20261212.NTX"), byCode);
    EXPECT_EQ(checkDataFolder(dir.path()), std::vector<std::string>{});
    {
        ScopedTable t("CLIENTI");
        EXPECT_EQ(t.table().rowCount(), 0u);
    }

    // Told once: the next start has nothing to say.
    p.shown.clear();
    ASSERT_TRUE(AGGIORNADATABASE());
    EXPECT_EQ(p.messages(), std::vector<std::string>{});

    // Lost again the same day: the next free name.
    makeCatalogueTable("CLIENTI", {{{"CLIENTE", Value("Verdi Anna")}, {"NOTE", Value("pelle")}}});
    fs::remove(dir / "CLIENTI.DBF");
    p.shown.clear();
    ASSERT_TRUE(AGGIORNADATABASE());
    ASSERT_EQ(p.messages().size(), 1u);
    EXPECT_NE(p.messages()[0].find("CLIENTI.DBT come CLIENTI-ACCANTONATO-20261212-2.DBT"),
              std::string::npos);
    EXPECT_EQ(readFile(dir / "CLIENTI-ACCANTONATO-20261212.DBT"), memo);
    EXPECT_TRUE(fs::exists(dir / "CLIENTI-ACCANTONATO-20261212-2.DBT"));
}

// A memo file without notes, as a creation stopped before its data file leaves it, is no loss:
// the table is created over it without a word.
TEST_F(UpgradeTest, EmptyMemoOfAStoppedCreationIsReplacedSilently) {
    ASSERT_TRUE(AGGIORNADATABASE());
    // After these removals only an empty memo file remains; the run recreates the table over it
    // without a message, and the folder again holds the 17 files of a fresh start.
    fs::remove(dir / "MACCHINE.DBF");
    fs::remove(dir / "MACCHINE.NTX");
    p.shown.clear();
    ASSERT_TRUE(AGGIORNADATABASE());
    EXPECT_EQ(p.messages(), std::vector<std::string>{});
    EXPECT_EQ(folder().size(), 17u);
    EXPECT_EQ(checkDataFolder(dir.path()), std::vector<std::string>{});
}

TEST_F(UpgradeTest, ForcedCheckRunsTheMaintenance) {
    ASSERT_TRUE(AGGIORNADATABASE());
    p.waitTexts.clear();
    // Forcing the check makes the run rebuild the indexes even though nothing is missing, as the
    // second wait text shows.
    ASSERT_TRUE(AGGIORNADATABASE(true));
    EXPECT_EQ(p.waitTexts, (std::vector<std::string>{"Verifica archivi in corso...",
                                                     "Ricostruzione degli indici in corso."}));
}

TEST_F(UpgradeTest, ExtraFieldLeavesTheTableAlone) {
    std::vector<FieldSpec> fields = findTable("TIPIPRE")->fields;
    // The stored table has one field more than the catalogue asks for; that does not count as a
    // difference, so the check leaves the data file byte for byte.
    fields.insert(fields.begin() + 1, {"EXTRA", 'C', 4, 0});
    makeTable("TIPIPRE", fields, {{{"TIPO", Value("Viso")}, {"EXTRA", Value("xx")}}});
    std::string before = readFile(dir / "TIPIPRE.DBF");
    EXPECT_FALSE(NEEDUPD("TIPIPRE", findTable("TIPIPRE")->fields));
    ASSERT_TRUE(check("TIPIPRE", findTable("TIPIPRE")->fields));
    EXPECT_EQ(readFile(dir / "TIPIPRE.DBF"), before);
}

TEST_F(UpgradeTest, DifferencesThatCount) {
    const auto& fields = findTable("TIPIABB")->fields;
    struct Case {
        const char* what;
        std::vector<FieldSpec> stored;
        bool differs;
    } cases[] = {
        {"same", fields, false},
        {"reordered", {fields[2], fields[0], fields[1]}, false},
        {"missing", {fields[0], fields[1]}, true},
        {"type", replaced(fields, {"BUONI", 'C', 3, 0}), true},
        {"width", replaced(fields, {"TIPO", 'C', 25, 0}), true},
        {"decimals", replaced(fields, {"PREZZO", 'N', 6, 1}), true},
    };
    for (const auto& c : cases) {
        makeTable("TIPIABB", c.stored, {});
        EXPECT_EQ(NEEDUPD("TIPIABB", fields), c.differs) << c.what;
    }
    // A table that does not open counts as not differing.
    EXPECT_FALSE(NEEDUPD("MANCA", fields));
}

TEST_F(UpgradeTest, NarrowerPriceIsWidenedKeepingPricesAndDroppingDeletedRows) {
    // The stored PREZZO is narrower than the catalogue's, so the start converts PRESTAZI. The
    // deleted Verdi row is dropped, the other rows keep every value, notes included, and both
    // temporary files are removed.
    auto fields = replaced(findTable("PRESTAZI")->fields, {"PREZZO", 'N', 5, 2});
    makeTable(
        "PRESTAZI", fields,
        {{{"CLIENTE", Value("Rossi")}, {"PREZZO", Value(12.5)}, {"NOTE", Value("prima nota")}},
         {{"CLIENTE", Value("Verdi")}, {"PREZZO", Value(3)}, {"*", Value(true)}},
         {{"CLIENTE", Value("Bianchi")},
          {"PREZZO", Value(99.99)},
          {"DATA", Value(Date::fromYmd(2026, 1, 31))},
          {"ORA", Value("09:15")},
          {"ABBONAM", Value(true)}}});
    ASSERT_TRUE(AGGIORNADATABASE());
    EXPECT_TRUE(p.messages().empty());
    EXPECT_FALSE(fs::exists(dir / "TEMPDBF_.DBF"));
    EXPECT_FALSE(fs::exists(dir / "TEMPDBF_.DBT"));
    ScopedTable t("PRESTAZI");
    WorkArea& a = t.table();
    EXPECT_EQ(layout(a),
              "DATA D 8 0;ORA C 5 0;CLIENTE C 40 0;PRESTAZIO C 12 0;MACCHINA C 15 0;"
              "MINUTI N 2 0;PREZZO N 6 2;ABBONAM L 1 0;NOTE M 10 0;");
    EXPECT_EQ(a.rowCount(), 2u);
    a.goTo(1);
    EXPECT_EQ(trimRight(a.get("CLIENTE").text()), "Rossi");
    EXPECT_EQ(a.get("PREZZO").num(), 12.5);
    EXPECT_EQ(a.get("NOTE").text(), "prima nota");
    a.goTo(2);
    EXPECT_EQ(trimRight(a.get("CLIENTE").text()), "Bianchi");
    EXPECT_EQ(a.get("PREZZO").num(), 99.99);
    EXPECT_EQ(a.get("DATA").date(), Date::fromYmd(2026, 1, 31));
    EXPECT_EQ(a.get("ORA").text(), "09:15");
    EXPECT_TRUE(a.get("ABBONAM").logical());
}

TEST_F(UpgradeTest, ConvertedValues) {
    struct Case {
        const char* what;
        FieldSpec stored, wanted;
        std::vector<Value> in;
        std::vector<Value> out;
    } cases[] = {
        {"narrowed number",
         {"V", 'N', 3, 0},
         {"V", 'N', 2, 0},
         {Value(120), Value(45)},
         {Value(0), Value(45)}},
        {"text to number",
         {"V", 'C', 10, 0},
         {"V", 'N', 8, 2},
         {Value("1.234,56"), Value("abc")},
         {Value(1234.56), Value(0)}},
        {"text to logical",
         {"V", 'C', 5, 0},
         {"V", 'L', 1, 0},
         {Value(".f."), Value("     "), Value("SI")},
         {Value(false), Value(false), Value(true)}},
        {"date to text",
         {"V", 'D', 8, 0},
         {"V", 'C', 10, 0},
         {Value(Date::fromYmd(2024, 3, 9)), Value(Date())},
         {Value("09/03/2024"), Value("          ")}},
        {"longer text cut",
         {"V", 'C', 8, 0},
         {"V", 'C', 3, 0},
         {Value("abcdefgh")},
         {Value("abc")}},
    };
    for (const auto& c : cases) {
        std::vector<Row> rows;
        for (const auto& v : c.in) rows.push_back({{"V", v}});
        // The extra ALTRO column is absent from the wanted layout, so after conversion only V
        // remains.
        makeTable("PROVA", {c.stored, {"ALTRO", 'C', 2, 0}}, rows);
        ASSERT_TRUE(convert("PROVA", {c.wanted})) << c.what;
        ScopedTable t("PROVA");
        WorkArea& a = t.table();
        ASSERT_EQ(a.fieldCount(), 1) << c.what;
        ASSERT_EQ(a.rowCount(), c.out.size()) << c.what;
        for (size_t i = 0; i < c.out.size(); ++i) {
            a.goTo(static_cast<std::uint32_t>(i + 1));
            Value got = a.get("V");
            // Numbers are compared by value through num(); other kinds are compared as whole
            // Values.
            if (c.out[i].isNumber())
                EXPECT_EQ(got.num(), c.out[i].num()) << c.what << " " << i;
            else
                EXPECT_EQ(got, c.out[i]) << c.what << " " << i;
        }
    }
}

TEST_F(UpgradeTest, MatchingByLeadingNameAndBlankNewFields) {
    // The stored TELEFONO1 is matched to the wanted TELEFONO by its leading name. Memo text turned
    // into a character field has its CRLF replaced by a space, and the new NUOVO field starts at
    // 0.
    makeTable("PROVA", {{"TELEFONO1", 'C', 12, 0}, {"NOTE", 'M', 10, 0}},
              {{{"TELEFONO1", Value("0123")}, {"NOTE", Value("riga1\r\nriga2")}}});
    ASSERT_TRUE(
        convert("PROVA", {{"TELEFONO", 'C', 20, 0}, {"NOTE", 'C', 20, 0}, {"NUOVO", 'N', 3, 0}}));
    ScopedTable t("PROVA");
    WorkArea& a = t.table();
    EXPECT_EQ(trimRight(a.get("TELEFONO").text()), "0123");
    EXPECT_EQ(trimRight(a.get("NOTE").text()), "riga1 riga2");
    EXPECT_EQ(a.get("NUOVO").num(), 0);
}

TEST_F(UpgradeTest, DroppingTheOnlyMemoDeletesTheMemoFile) {
    makeTable("PROVA", {{"NOME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}},
              {{{"NOME", Value("a")}, {"NOTE", Value("testo")}}});
    // Asserted first, so the test proves that the conversion, not table creation, removes the memo
    // file.
    ASSERT_TRUE(fs::exists(dir / "PROVA.DBT"));
    ASSERT_TRUE(convert("PROVA", {{"NOME", 'C', 10, 0}}));
    EXPECT_FALSE(fs::exists(dir / "PROVA.DBT"));
    ScopedTable t("PROVA");
    EXPECT_EQ(t.table().version(), 0x03);
    EXPECT_EQ(trimRight(t.table().get("NOME").text()), "a");
}

TEST_F(UpgradeTest, TableHeldByAnotherStationIsLeftForLater) {
    auto fields = replaced(findTable("TIPIPRE")->fields, {"PREZZO", 'N', 5, 2});
    makeTable("TIPIPRE", fields, {{{"TIPO", Value("Viso")}}});
    std::string before = readFile(dir / "TIPIPRE.DBF");
    // While the other station holds TIPIPRE, the check still returns true but leaves the file as
    // it is and says nothing; once 'x' lets it go, the next check converts the table.
    Station other([](int up, int down) {
        TestFailureHandler quiet;
        DBOPEN(true, "TIPIPRE");
        Station::tell(up, 'o');
        Station::hear(down);
    });
    ASSERT_EQ(other.receive(), 'o');
    ASSERT_TRUE(check("TIPIPRE", findTable("TIPIPRE")->fields));
    EXPECT_EQ(readFile(dir / "TIPIPRE.DBF"), before);
    EXPECT_TRUE(p.messages().empty());
    other.send('x');
    EXPECT_EQ(other.finish(), 0);
    ASSERT_TRUE(check("TIPIPRE", findTable("TIPIPRE")->fields));
    EXPECT_NE(readFile(dir / "TIPIPRE.DBF"), before);
}

TEST_F(UpgradeTest, MarkerCopiesInsteadOfRenaming) {
    auto stored = replaced(findTable("MACCHINE")->fields, {"DURATA", 'N', 3, 0});
    // Without the marker file the conversion puts new data and memo files in place, so their
    // inodes change. With it the result is copied into the existing files and the inodes stay the
    // same. In both cases the temporary files are removed.
    for (bool marker : {false, true}) {
        fs::remove_all(dir / "zark");
        if (marker) {
            fs::create_directory(dir / "zark");
            writeFile(dir / "zark/NET", "");
        }
        makeTable("MACCHINE", stored, {{{"MACCHINA", Value("Doccia")}, {"NOTE", Value("n")}}});
        ino_t data = inode(dir / "MACCHINE.DBF"), memo = inode(dir / "MACCHINE.DBT");
        ASSERT_TRUE(check("MACCHINE", findTable("MACCHINE")->fields));
        EXPECT_EQ(inode(dir / "MACCHINE.DBF") == data, marker);
        EXPECT_EQ(inode(dir / "MACCHINE.DBT") == memo, marker);
        EXPECT_FALSE(fs::exists(dir / "TEMPDBF_.DBF"));
        EXPECT_FALSE(fs::exists(dir / "TEMPDBF_.DBT"));
        ScopedTable t("MACCHINE");
        EXPECT_EQ(t.table().field(2).width, 4);
        EXPECT_EQ(t.table().get("NOTE").text(), "n");
    }
}

TEST_F(UpgradeTest, FailedCopyAbandonsTheCheck) {
    if (::geteuid() != 0) GTEST_SKIP() << "the table is made read-only, which only root may open";
    fs::create_directory(dir / "zark");
    writeFile(dir / "zark/NET", "");
    auto stored = replaced(findTable("TIPIPRE")->fields, {"PREZZO", 'N', 5, 2});
    makeTable("TIPIPRE", stored, {{{"TIPO", Value("Viso")}}});
    ::chmod((dir / "TIPIPRE.DBF").c_str(), 0444);
    std::string before = readFile(dir / "TIPIPRE.DBF");
    // The failed copy makes the start return false, with one message and no open wait box, and
    // leaves the original bytes untouched.
    EXPECT_FALSE(AGGIORNADATABASE());
    EXPECT_EQ(p.messages(),
              std::vector<std::string>{"Impossibile copiare il file TEMPDBF_.DBF in TIPIPRE.DBF."});
    EXPECT_FALSE(p.waitBox.has_value());
    EXPECT_EQ(readFile(dir / "TIPIPRE.DBF"), before);
    // The converted rows wait in the temporary table; the tables after it are not checked.
    EXPECT_TRUE(fs::exists(dir / "TEMPDBF_.DBF"));
    // TIPIABB.DBF does not exist, which shows the check stopped at TIPIPRE and never reached
    // TIPIABB.
    EXPECT_FALSE(fs::exists(dir / "TIPIABB.DBF"));
    EXPECT_TRUE(engine::WorkAreas::openAreas().empty());
}

TEST_F(UpgradeTest, EmptyEntriesAreSkipped) {
    // The entry with an empty name is skipped, and PROVA, given no fields, is not created either,
    // yet the check still reports completion.
    ASSERT_TRUE(CREATEDB({"", "PROVA"}, {{{"X", 'C', 1, 0}}, {}}, {{}, {}}));
    EXPECT_FALSE(fs::exists(dir / "PROVA.DBF"));
    EXPECT_FALSE(fs::exists(dir / ".DBF"));
}
