/*
 * Exercises the data access layer: opening and closing tables in work areas, building and
 * attaching index files, next codes, deletion, appending, counts and duplicate checks, disk
 * checks, temporary view files, and waits and locks against other stations. Every test runs in its
 * own temporary folder with a scripted prompt that records messages, beeps and wait boxes and
 * supplies answers. Other stations are forked processes run through Station, which trade single
 * characters over two pipes. The child tells the parent when it holds a table or lock, then waits
 * to hear before letting go, so the parent can check while the hold lasts.
 */
#include "data/access.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "data/data_fixture.h"
#include "data/disk.h"
#include "data/engine/lock_scheme.h"
#include "data/engine/work_areas.h"
#include "data/semaphore.h"
#include "data/temp_folder.h"
#include "util/clock.h"
#include "util/marker.h"
#include "util/process_temp.h"

using namespace velt;
using namespace velt::test;
using engine::WorkArea;
using engine::WorkAreas;
namespace fs = std::filesystem;

namespace {

// Two character fields, CODICE and NOME, each ten wide. Plain tables made from it have no index.
const std::vector<FieldSpec> kCodes = {{"CODICE", 'C', 10, 0}, {"NOME", 'C', 10, 0}};

// Members are built in order and destroyed in reverse. The folder exists before anything else and
// goes last, the prompt is installed through use, and closeAll, declared last, does its
// end-of-test work first.
struct AccessTest : ::testing::Test {
    TempFolder dir;
    ScriptedPrompt p;
    ScopedPrompt use{p};
    TestFailureHandler handler;
    CloseAllAtEnd closeAll;
};

// Rows set only CODICE, so NOME stays blank; each case makes a fresh CODICI.
void makeCodes(const std::vector<const char*>& values) {
    std::vector<Row> rows;
    for (const char* v : values) rows.push_back({{"CODICE", Value(std::string(v))}});
    makeTable("CODICI", kCodes, rows);
}

}  // namespace

TEST_F(AccessTest, OrdAddAddsTheExtensionOnlyWhenThereIsNone) {
    makeCatalogueTable("CLIENTI", {{{"CLIENTE", Value("Rossi")}, {"BARRE", Value("2")}},
                                   {{"CLIENTE", Value("Bianchi")}, {"BARRE", Value("1")}}});
    // The table is opened exclusive in the current area so the two index files can be built, and
    // each ORDBUILD is preceded by its own ORDCONDSET.
    DBOPEN(true, "CLIENTI", {}, false);
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("CLIENTI", {}, findIndex("CLIENTI")->keyText, catalogueKey(*findIndex("CLIENTI")));
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("INDEX.IDX", {}, findIndex("CLIENTI2")->keyText, catalogueKey(*findIndex("CLIENTI2")));
    DBCLOSE();
    // A name without an extension gets .NTX, while INDEX.IDX keeps its own and gets nothing added.
    EXPECT_TRUE(fs::exists(dir / "CLIENTI.NTX"));
    EXPECT_TRUE(fs::exists(dir / "INDEX.IDX"));
    EXPECT_FALSE(fs::exists(dir / "INDEX.IDX.NTX"));

    DBOPEN(true, "CLIENTI");
    ORDADD("CLIENTI");
    ORDADD("INDEX.IDX");
    WorkArea& area = WorkAreas::current();
    EXPECT_EQ(area.orderCount(), 2);
    // The first added order is active and sorts by UPPER(cliente), so Bianchi comes before Rossi
    // at the top.
    EXPECT_EQ(area.order(), 1);
    EXPECT_EQ(area.orderKeyText(1), "UPPER( cliente )");
    // Key texts come back as built. ORDLIST given a name leaves that bag out, matching it whatever
    // its case and with or without folder and extension.
    EXPECT_EQ(area.orderKeyText(2), "barre");
    EXPECT_EQ(area.orderCondition(1), "!DELETED()");
    EXPECT_EQ(trimRight(area.get("CLIENTE").text()), "Bianchi");  // first row of the order
    EXPECT_EQ(ORDLIST(), (std::vector<std::string>{dir / "CLIENTI.NTX", dir / "INDEX.IDX"}));
    EXPECT_EQ(ORDLIST("clienti"), (std::vector<std::string>{dir / "INDEX.IDX"}));
    EXPECT_EQ(ORDLIST(dir / "INDEX.IDX"), (std::vector<std::string>{dir / "CLIENTI.NTX"}));
    EXPECT_EQ(ORDBAGNAME(2), dir / "INDEX.IDX");
    // Order numbers run from 1 to the count, and 0 or 3 give an empty name.
    EXPECT_EQ(ORDBAGNAME(3), "");
    EXPECT_EQ(ORDBAGNAME(0), "");
}

TEST_F(AccessTest, OrdListOpensAList) {
    makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("Viso")}}});
    DBOPEN(true, "TIPIPRE", {}, false);
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("TIPIPRE", {}, "UPPER( FIELD -> tipo )", catalogueKey(*findIndex("TIPIPRE")));
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("ALTRO", {}, "FIELD -> tipo", catalogueKey(*findIndex("TIPIPRE")));
    DBCLOSE();
    DBOPEN(true, "TIPIPRE");
    // Given a list, ORDLIST opens each name and returns an empty list here, with both orders
    // opened. The FIELD -> prefix is dropped from the stored key text.
    EXPECT_TRUE(ORDLIST(std::vector<std::string>{"TIPIPRE", "ALTRO"}).empty());
    EXPECT_EQ(ORDLIST(), (std::vector<std::string>{dir / "TIPIPRE.NTX", dir / "ALTRO.NTX"}));
    EXPECT_EQ(WorkAreas::current().orderKeyText(2), "tipo");
}

TEST_F(AccessTest, NewAliasNamesTheLowestFreeArea) {
    for (const char* t : {"A1", "A2", "A3"}) makeTable(t, kCodes, {});
    // DBOPEN(false, …) opens in the current area, area 1, while DBOPEN(true, …) takes a new area
    // each time, here 2 and 3.
    WorkAreas::select(1);
    DBOPEN(false, "A1");
    DBOPEN(true, "A2");
    DBOPEN(true, "A3");
    WorkAreas::select(2);
    // The lowest free area is 4, and its number goes into the alias while the selection stays on
    // area 2. Closing A1 frees area 1, which then comes first.
    EXPECT_EQ(GETNEWALIAS(), "ALIAS004");
    EXPECT_EQ(WorkAreas::currentNumber(), 2);
    DBCLOSE("A1");
    EXPECT_EQ(GETNEWALIAS(), "ALIAS001");
    EXPECT_EQ(WorkAreas::currentNumber(), 2);
}

TEST_F(AccessTest, NextCode) {
    // The expected codes fit one more than the last numeric code in record order, not the largest:
    // 7 then 3 gives 4. Blanks are skipped, and a text that is not a number counts as none, giving
    // 1.
    struct Case {
        std::vector<const char*> stored;
        const char* next;
    } cases[] = {
        {{}, "         1"},
        {{"         1", "         2", "         5"}, "         6"},
        {{"         1", "         9", "          "}, "        10"},
        {{"         7", "         3"}, "         4"},
        {{"          ", "          "}, "         1"},
        {{"abc       "}, "         1"},
    };
    for (const auto& c : cases) {
        makeCodes(c.stored);
        ScopedTable table("CODICI");
        WorkArea& area = table.table();
        // Position and end-of-file state are taken before the call, to check that NEXTCODE leaves
        // them as they were.
        area.goTop();
        std::uint32_t here = area.recno();
        bool atEnd = area.eof();
        EXPECT_EQ(NEXTCODE(), c.next) << c.stored.size();
        EXPECT_EQ(area.eof(), atEnd);
        if (!atEnd) {
            EXPECT_EQ(area.recno(), here);
        }
        // By default NEXTCODE keeps the table locked. It is unlocked before the call with false,
        // which must take no lock at all.
        EXPECT_TRUE(area.tableLocked());
        area.unlockAll();
        EXPECT_EQ(NEXTCODE(false), c.next);
        EXPECT_FALSE(area.tableLocked());
        EXPECT_TRUE(area.lockedRows().empty());
    }
}

TEST_F(AccessTest, DeleteMovesToTheFollowingRow) {
    makeCatalogueTable("TIPIPRE",
                       {{{"TIPO", Value("C")}}, {{"TIPO", Value("A")}}, {{"TIPO", Value("B")}}});
    // Rows are stored as C, A, B, and the index puts them A, B, C.
    DBOPEN(true, "TIPIPRE", {}, false);
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("TIPIPRE", {}, "UPPER( FIELD -> tipo )", catalogueKey(*findIndex("TIPIPRE")));
    DBCLOSE();

    ScopedTable table("TIPIPRE");
    ORDADD("TIPIPRE");
    WorkArea& area = table.table();
    area.goTop();  // A
    // Deleting A moves to the next row in the order, B, and leaves no table lock.
    DBDEL();
    EXPECT_EQ(trimRight(area.get("TIPO").text()), "B");
    EXPECT_FALSE(area.tableLocked());
    area.goBottom();  // C, the last in the order
    // C is last in the order, so after deleting it there is no following row and the area is at
    // end of file. Only B is left live.
    DBDEL(false);
    EXPECT_TRUE(area.eof());
    EXPECT_EQ(column(area, "TIPO"), std::vector<std::string>{"B                   "});
    EXPECT_EQ(TOTREC(), 1);
    // Past the end nothing happens.
    area.goTo(0);
    // Record 0 is past the end, and DBDEL there deletes nothing.
    DBDEL();
    EXPECT_EQ(TOTREC(), 1);
}

TEST_F(AccessTest, DelRecAsksFirst) {
    makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("A")}}, {{"TIPO", Value("B")}}});
    ScopedTable table("TIPIPRE");
    WorkArea& area = table.table();
    area.goTo(0);
    // With no current row, DELREC only beeps and asks nothing.
    EXPECT_FALSE(DELREC());
    EXPECT_EQ(p.beeps, 1);
    EXPECT_TRUE(p.messages().empty());

    area.goTop();
    // Each call asks the same question and takes the answers in the order pushed: cancel keeps the
    // row and OK deletes it.
    p.answers.push_back(button::kCancel);
    EXPECT_FALSE(DELREC());
    EXPECT_FALSE(area.deleted());
    p.answers.push_back(button::kOk);
    EXPECT_TRUE(DELREC());
    EXPECT_EQ(p.messages(), (std::vector<std::string>{"Confermi la cancellazione?",
                                                      "Confermi la cancellazione?"}));
    EXPECT_EQ(column(area, "TIPO"), std::vector<std::string>{"B                   "});
}

TEST_F(AccessTest, AppendLeavesTheNewRowLockedUntilUnlocked) {
    makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("A")}}});
    ScopedTable table("TIPIPRE");
    WorkArea& area = table.table();
    // The appended blank row becomes record 2, and the table stays locked until unlockAll. flush
    // writes the field before the unlock.
    DBAPP();
    EXPECT_EQ(area.recno(), 2u);
    EXPECT_TRUE(area.tableLocked());
    EXPECT_EQ(trimRight(area.get("TIPO").text()), "");
    area.put("TIPO", Value("Nuovo"));
    area.flush();
    area.unlockAll();
    EXPECT_FALSE(area.tableLocked());
    EXPECT_TRUE(area.lockedRows().empty());
    // Another open of the table can lock everything again.
    ScopedTable other("TIPIPRE", "ALTRO");
    // A second open under the alias ALTRO locking the whole table shows that no lock was left
    // behind.
    EXPECT_TRUE(other.table().lockTable());
}

TEST_F(AccessTest, CountsAndDuplicates) {
    std::vector<Row> rows;
    // Twelve rows, Tipo 0 to Tipo 11, with rows 3 and 8 marked deleted through the * field, so ten
    // are live.
    for (int i = 0; i < 12; ++i)
        rows.push_back(
            {{"TIPO", Value("Tipo " + std::to_string(i))}, {"*", Value(i == 3 || i == 8)}});
    makeCatalogueTable("TIPIPRE", rows);
    DBOPEN(true, "TIPIPRE", {}, false);
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("TIPIPRE", {}, "UPPER( FIELD -> tipo )", catalogueKey(*findIndex("TIPIPRE")));
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("TIPI2", {}, "UPPER( FIELD -> tipo )", catalogueKey(*findIndex("TIPIPRE")));
    DBCLOSE();

    ScopedTable table("TIPIPRE");
    ORDADD("TIPIPRE");
    ORDADD("TIPI2");
    WorkArea& area = table.table();
    EXPECT_EQ(TOTREC(), 10);
    area.setOrder(2);
    EXPECT_EQ(TOTREC(), 10);
    // The range matches the upper-case key as a prefix, so TIPO 1 covers Tipo 1, Tipo 10 and Tipo
    // 11.
    area.setRange(std::string("TIPO 1"), std::string("TIPO 1"));  // Tipo 1, 10, 11
    // With false, only the current order within its range is counted.
    EXPECT_EQ(TOTREC(false), 3);
    EXPECT_EQ(TOTREC(), 3);  // the first order counted within that range
    EXPECT_EQ(area.order(), 2);

    // Both orders lose their range, then order 1 gets TIPO 5, so the checks below can show that
    // ISDUP leaves order, range and row as they were.
    area.setRange(std::nullopt, std::nullopt);
    area.setOrder(1);
    area.setRange(std::nullopt, std::nullopt);
    area.setRange(std::string("TIPO 5"), std::string("TIPO 5"));
    area.goTop();
    std::uint32_t here = area.recno();
    // ISDUP finds a key anywhere in the order, ignoring the TIPO 5 range and the key's case.
    // Deleted rows do not count, and a second argument picks order 2.
    EXPECT_TRUE(ISDUP("tipo 0"));
    EXPECT_FALSE(ISDUP("tipo 3"));  // deleted
    EXPECT_FALSE(ISDUP("altro"));
    EXPECT_TRUE(ISDUP("TIPO 11", 2));
    EXPECT_EQ(area.recno(), here);
    EXPECT_EQ(area.order(), 1);
    EXPECT_EQ(area.rangeLow(), std::optional<std::string>("TIPO 5"));
}

TEST_F(AccessTest, CreatingNeedsRoomOnTheDisk) {
    // A required size of 1e18 bytes cannot fit, so creation stops with Abandon and a message
    // before any file is made. A folder that does not exist stops it with Disco non pronto.
    EXPECT_THROW(DBGEN("TIPIPRE", findTable("TIPIPRE")->fields, 1e18), Abandon);
    EXPECT_FALSE(fs::exists(dir / "TIPIPRE.DBF"));
    EXPECT_THROW(DBGEN(dir / "manca/TIPIPRE", findTable("TIPIPRE")->fields), Abandon);
    EXPECT_EQ(p.messages(),
              (std::vector<std::string>{"Spazio sul disco insufficiente.", "Disco non pronto."}));
    // Relative names land in the test folder, and only CLIENTI's fields bring a .DBT file
    // alongside the .DBF.
    DBGEN(dir / "TIPIPRE", findTable("TIPIPRE")->fields);
    DBGEN("CLIENTI", findTable("CLIENTI")->fields);
    EXPECT_TRUE(fs::exists(dir / "TIPIPRE.DBF"));
    EXPECT_FALSE(fs::exists(dir / "TIPIPRE.DBT"));
    EXPECT_TRUE(fs::exists(dir / "CLIENTI.DBT"));
}

TEST_F(AccessTest, DiskChecks) {
    // An empty path counts as ready and never as full.
    EXPECT_TRUE(ISREADY(""));
    EXPECT_TRUE(ISREADY(dir.path()));
    // The false argument silences the message; without it, the missing folder is reported.
    EXPECT_FALSE(ISREADY(dir / "manca", false));
    EXPECT_TRUE(p.messages().empty());
    EXPECT_FALSE(ISREADY(dir / "manca"));
    EXPECT_FALSE(ISFULL(""));
    EXPECT_FALSE(ISFULL(dir.path()));
    // Asking for 1e18 bytes makes the folder full. A missing folder is full too, reported as not
    // ready.
    EXPECT_TRUE(ISFULL(dir.path(), 1e18));
    EXPECT_TRUE(ISFULL(dir / "manca"));
    EXPECT_EQ(p.messages(),
              (std::vector<std::string>{"Disco non pronto.", "Spazio sul disco insufficiente.",
                                        "Disco non pronto."}));
}

TEST_F(AccessTest, TempFolderAndViewFiles) {
    // With no argument SETTEMP returns the current folder, empty at first; with one it sets the
    // folder and returns the new value.
    EXPECT_EQ(SETTEMP(), "");
    fs::create_directory(dir / "tmp");
    EXPECT_EQ(SETTEMP(dir / "tmp/"), dir / "tmp/");
    // View files live in the process's own folder under the temporary folder.
    const std::string own = processTempFolder(dir / "tmp");
    // The process folder's name starts with the temporary folder followed by the fixed prefix
    // checked here.
    EXPECT_EQ(own.rfind(dir / "tmp/\x7FVELT", 0), 0u) << own;
    // A view file is named after its work-area number.
    EXPECT_EQ(viewFileName(3), own + "\x7FVIEW3.NTX");
    makeTable("A1", kCodes, {});
    writeFile(own + "\x7FVIEW3.NTX", "x");
    writeFile(own + "\x7FVIEW12.NTX", "x");
    writeFile(own + "\x7FVIEWS.TXT", "x");
    writeFile(dir / "tmp/\x7FVIEW12.NTX", "another copy's");
    WorkAreas::select(3);
    DBOPEN(false, "A1");
    WorkAreas::select(5);
    // Closing by alias from area 5 closes area 3 and deletes only that area's view file, and the
    // selection stays on area 5.
    DBCLOSE("A1");
    EXPECT_EQ(WorkAreas::currentNumber(), 5);
    EXPECT_FALSE(WorkAreas::area(3).isOpen());
    EXPECT_FALSE(fs::exists(own + "\x7FVIEW3.NTX"));
    EXPECT_TRUE(fs::exists(own + "\x7FVIEW12.NTX"));
    DBCLOSE("A1");  // no longer open: nothing
    DBOPEN(true, "A1");
    // CLOSEALL closes every area and selects area 1. It deletes every view file in the process
    // folder, but no other file there and nothing outside it.
    CLOSEALL();
    EXPECT_EQ(WorkAreas::currentNumber(), 1);
    EXPECT_TRUE(WorkAreas::openAreas().empty());
    EXPECT_FALSE(fs::exists(own + "\x7FVIEW12.NTX"));
    EXPECT_TRUE(fs::exists(own + "\x7FVIEWS.TXT"));
    EXPECT_TRUE(fs::exists(dir / "tmp/\x7FVIEW12.NTX")) << "files outside the own folder stay";
    // The process folders and the temporary folder setting are removed so later tests start
    // without them.
    removeProcessTempFolders();
    SETTEMP("");
}

TEST_F(AccessTest, ScopesComeBackOnEveryWayOut) {
    makeTable("A1", kCodes, {});
    WorkAreas::select(7);
    try {
        // ScopedTable opens A1 in another area and selects it. The Abandon from the failed open
        // unwinds it, closing A1 and selecting area 7 again.
        ScopedTable table("A1");
        EXPECT_NE(WorkAreas::currentNumber(), 7);
        DBOPEN(false, "MANCA");
        FAIL() << "a missing table abandons";
    } catch (const Abandon&) {
    }
    EXPECT_EQ(WorkAreas::currentNumber(), 7);
    EXPECT_TRUE(WorkAreas::openAreas().empty());
    ASSERT_EQ(p.messages().size(), 1u);
    // The one message names the missing file with its .DBF extension.
    EXPECT_EQ(p.messages()[0].rfind("Impossibile aprire il file ", 0), 0u);
    EXPECT_NE(p.messages()[0].find("MANCA.DBF."), std::string::npos);
    {
        // KeepWorkArea puts the selection back when its scope ends.
        KeepWorkArea keep;
        WorkAreas::select(9);
    }
    EXPECT_EQ(WorkAreas::currentNumber(), 7);
}

TEST_F(AccessTest, TableInUseByAnotherStation) {
    makeTable("A1", kCodes, {});
    // Nobody holds A1 yet, and a missing table counts as unused.
    EXPECT_FALSE(NETUSED("A1"));
    EXPECT_FALSE(NETUSED("MANCA"));
    // The child opens A1, tells o and waits. Sending x lets it go, and finish returns its exit
    // status.
    Station other([](int up, int down) {
        TestFailureHandler quiet;
        DBOPEN(true, "A1");
        Station::tell(up, 'o');
        Station::hear(down);
    });
    ASSERT_EQ(other.receive(), 'o');
    EXPECT_TRUE(NETUSED("A1"));
    // The name counts with or without .DBF, while A1.DBT is reported unused even as A1 is held.
    EXPECT_TRUE(NETUSED("A1.DBF"));
    EXPECT_FALSE(NETUSED("A1.DBT"));
    other.send('x');
    EXPECT_EQ(other.finish(), 0);
    EXPECT_FALSE(NETUSED("A1"));
}

// The prompt of a station whose wait box tells another station to let go.
class ReleasingPrompt : public ScriptedPrompt {
  public:
    Station* other = nullptr;
    std::string releaseOn;
    clock::SteadyTime shownAt;

    // The wait box is shown as usual. The first time its text matches, the time is kept and the
    // other station is told to let go, and clearing other makes this happen only once.
    void openWaitBox(const WaitBoxSpec& spec) override {
        ScriptedPrompt::openWaitBox(spec);
        if (other && spec.text == releaseOn) {
            shownAt = clock::steadyNow();
            other->send('x');
            other = nullptr;
        }
    }
};

TEST_F(AccessTest, OpenWaitsWhileAnotherStationHoldsTheTable) {
    makeTable("A1", kCodes, {{{"CODICE", Value("1")}}});
    // The cases pair an exclusive hold with our shared open, then a shared hold with our exclusive
    // open; a true fourth DBOPEN argument means shared. Each pairing shows its own wait text and
    // caption.
    struct Case {
        bool otherExclusive;
        bool weShared;
        const char* text;
        const char* caption;
    } cases[] = {
        {true, true, "E' in corso un'operazione di sistema...", "Attendere"},
        {false, false, "Spegnere tutti i terminali...", "Attenzione"},
    };
    for (const auto& c : cases) {
        Station other([&](int up, int down) {
            TestFailureHandler quiet;
            DBOPEN(true, "A1", {}, !c.otherExclusive);
            Station::tell(up, 'o');
            Station::hear(down);
        });
        ASSERT_EQ(other.receive(), 'o');
        ReleasingPrompt waiting;
        ScopedPrompt use(waiting);
        waiting.other = &other;
        waiting.releaseOn = c.text;
        // A message already on the stack checks that the wait replaces it and then restores it.
        POPMSG(std::string("Testo di prima"));
        DBOPEN(true, "A1", {}, c.weShared);
        EXPECT_TRUE(WorkAreas::current().isOpen());
        EXPECT_EQ(waiting.waitTexts,
                  (std::vector<std::string>{"Testo di prima", c.text, "Testo di prima"}));
        ASSERT_GE(waiting.shown.size(), 2u);
        EXPECT_EQ(waiting.shown[1].caption, c.caption);
        EXPECT_EQ(CURMSG(), std::optional<std::string>("Testo di prima"));
        // The wait processes events while it loops.
        EXPECT_GT(waiting.eventsProcessed, 0);
        POPMSG();
        DBCLOSE();
        EXPECT_EQ(other.finish(), 0);
    }
}

TEST_F(AccessTest, LockWaitsThreeSecondsThenSaysSo) {
    makeTable("A1", kCodes, {{{"CODICE", Value("1")}}, {{"CODICE", Value("2")}}});
    Station other([](int up, int down) {
        TestFailureHandler quiet;
        DBOPEN(true, "A1");
        DBLOCK(true);  // row 1
        Station::tell(up, 'l');
        Station::hear(down);
    });
    ASSERT_EQ(other.receive(), 'l');
    ReleasingPrompt waiting;
    ScopedPrompt use(waiting);
    waiting.other = &other;
    waiting.releaseOn = "Il sistema \xE8 momentaneamente occupato...";
    DBOPEN(true, "A1");
    WorkArea& area = WorkAreas::current();
    // Another row is free at once.
    area.goTo(2);
    // Row 2 is not held, so it locks without any wait box.
    DBLOCK(true);
    EXPECT_TRUE(waiting.waitTexts.empty());

    POPMSG(std::string("Registrazione in corso..."));
    // The quiet 3 seconds pass on the clock, a few milliseconds at every try.
    clock::ScopedClock set(Date::fromYmd(2024, 1, 1));
    // Each read of the fixed clock advances it 5 ms, so the three quiet seconds pass after about
    // 600 reads without real waiting.
    set.advanceOnEveryRead(std::chrono::milliseconds(5));
    const clock::SteadyTime start = clock::steadyNow();
    area.goTo(1);
    DBLOCK(true);
    // Once released, row 1 is locked and the earlier lock on row 2 is gone.
    EXPECT_TRUE(area.rowLocked(1));
    EXPECT_FALSE(area.rowLocked(2));
    // The wait box came no sooner than 3000 ms of clock time after the first try.
    EXPECT_GE(waiting.shownAt - start, std::chrono::milliseconds(3000));
    EXPECT_EQ(waiting.waitTexts,
              (std::vector<std::string>{"Registrazione in corso...",
                                        "Il sistema \xE8 momentaneamente occupato...",
                                        "Registrazione in corso..."}));
    EXPECT_EQ(CURMSG(), std::optional<std::string>("Registrazione in corso..."));
    POPMSG();
    EXPECT_EQ(other.finish(), 0);
}

TEST_F(AccessTest, SharedInstallationMarker) {
    // The marker path is swapped for one in the test folder, and the old path is returned so it
    // can be restored at the end.
    std::string old = setSharedMarkerPath(dir / "zark/NET");
    EXPECT_FALSE(sharedMarkerPresent());
    // With no marker, all four settings are off and the semaphore is the relative file NET,
    // created in the test folder with no extension added.
    EXPECT_FALSE(conversionCopiesFiles() || semaphoreIsMarker() || whiteFieldBackground() ||
                 externalMailProgram());
    EXPECT_EQ(semaphoreFile(), "NET");
    EXPECT_TRUE(SCREATE());
    EXPECT_TRUE(fs::exists(dir / "NET"));
    EXPECT_FALSE(fs::exists(dir / "NET.DBF"));
    fs::remove(dir / "NET");

    fs::create_directory(dir / "zark");
    writeFile(dir / "zark/NET", "x");
    // Once the marker file exists, every setting is on and the semaphore is the marker file
    // itself, so nothing is made in the test folder.
    EXPECT_TRUE(conversionCopiesFiles() && semaphoreIsMarker() && whiteFieldBackground() &&
                externalMailProgram());
    EXPECT_EQ(semaphoreFile(), dir / "zark/NET");
    EXPECT_TRUE(SCREATE());
    EXPECT_FALSE(fs::exists(dir / "NET"));
    setSharedMarkerPath(old);
}

TEST_F(AccessTest, SemaphoreHeldForTheSignedInUser) {
    std::string old = setSharedMarkerPath(dir / "zark/NET");
    ASSERT_TRUE(SCREATE());
    // The semaphore table is a one-row table with the field LOCK.
    fs::copy_file(dir / "NET", dir / "NETCOPY.DBF");
    {
        // The copy with a .DBF extension lets the semaphore be opened as a table to check its
        // shape.
        ScopedTable net("NETCOPY");
        EXPECT_EQ(net.table().rowCount(), 1u);
        EXPECT_EQ(net.table().field(1).name, "LOCK");
        EXPECT_EQ(net.table().field(1).width, 1);
    }
    // A forked probe tries to lock the byte of row 1 in NET and reports f if it got it, or h if
    // another process holds it.
    auto rowHeldElsewhere = [&] {
        Station probe([&](int up, int) {
            engine::OsFile f;
            f.open(dir / "NET", engine::OsFile::Access::ReadWrite);
            bool free = f.lock(engine::lockscheme::rowOffset(1), 1, true);
            Station::tell(up, free ? 'f' : 'h');
        });
        return probe.receive() == 'h';
    };
    // With no user signed in SLOCK holds nothing; with MARIO it holds row 1 until SUNLOCK.
    setSemaphoreUser("");
    SLOCK();
    EXPECT_FALSE(rowHeldElsewhere());
    setSemaphoreUser("MARIO");
    SLOCK();
    EXPECT_TRUE(rowHeldElsewhere());
    SUNLOCK();
    EXPECT_FALSE(rowHeldElsewhere());
    setSemaphoreUser("");
    setSharedMarkerPath(old);
}

TEST_F(AccessTest, CountIgnoresAViewOverTheTable) {
    std::vector<Row> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back(
            {{"TIPO", Value("Tipo " + std::to_string(i))}, {"*", Value(i == 2 || i == 7)}});
    makeCatalogueTable("TIPIPRE", rows);
    DBOPEN(true, "TIPIPRE", {}, false);
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("TIPIPRE", {}, "UPPER( FIELD -> tipo )", catalogueKey(*findIndex("TIPIPRE")));
    DBCLOSE();

    ScopedTable table("TIPIPRE");
    ORDADD("TIPIPRE");
    WorkArea& area = table.table();
    // A view: a temporary index of three rows, made the active order.
    ORDCONDSET(kIndexCondition, [](WorkArea& a) {
        std::string tipo = trimRight(a.get("TIPO").text());
        return !a.deleted() && (tipo == "Tipo 1" || tipo == "Tipo 4" || tipo == "Tipo 9");
    });
    ORDBUILD(viewFileName(table.area()), {}, "UPPER( FIELD -> tipo )",
             catalogueKey(*findIndex("TIPIPRE")));
    ASSERT_EQ(area.orderCount(), 2);
    ASSERT_EQ(area.order(), 2);
    EXPECT_EQ(area.keyCount(), 3u);
    // TOTREC() counts the ten live rows regardless of the view. With false it counts the active
    // view's three, and the order stays 2.
    EXPECT_EQ(TOTREC(), 10);
    EXPECT_EQ(TOTREC(false), 3);
    EXPECT_EQ(area.order(), 2);
    // Closing the work area deletes its view file.
    std::string view = viewFileName(table.area());
    EXPECT_TRUE(fs::exists(view));
    DBCLOSE();
    // DBCLOSE deletes the view file of the area it closes.
    EXPECT_FALSE(fs::exists(view));
}

TEST_F(AccessTest, AViewsFilterDoesNotBecomeTheStoredCondition) {
    makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("A")}}, {{"TIPO", Value("B")}}});
    DBOPEN(true, "TIPIPRE", {}, false);
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("TIPIPRE", {}, "UPPER( FIELD -> tipo )", catalogueKey(*findIndex("TIPIPRE")));
    DBCLOSE();
    {
        ScopedTable table("TIPIPRE");
        // This filter is given only to the view built next, and the area closes at the end of the
        // scope.
        ORDCONDSET(kIndexCondition,
                   [](WorkArea& a) { return trimRight(a.get("TIPO").text()) == "A"; });
        ORDBUILD(viewFileName(table.area()), {}, "UPPER( FIELD -> tipo )",
                 catalogueKey(*findIndex("TIPIPRE")));
        EXPECT_EQ(TOTREC(false), 1);
    }
    // The index file keeps every live row, also one added after the view was built.
    ScopedTable table("TIPIPRE");
    // Reopened with the ordinary index, the table counts the new row C with A and B, giving 3: the
    // view's filter did not become the index condition.
    ORDADD("TIPIPRE");
    DBAPP();
    table.table().put("TIPO", Value("C"));
    table.table().unlockAll();
    EXPECT_EQ(TOTREC(), 3);
}
