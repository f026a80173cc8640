#include "data/views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "data/data_fixture.h"
#include "data/temp_folder.h"
#include "util/process_temp.h"

using namespace velt;
using namespace velt::test;
using engine::WorkArea;
using engine::WorkAreas;
namespace fs = std::filesystem;

namespace {

struct ViewsTest : ::testing::Test {
    TempFolder dir;
    ScriptedPrompt p;
    ScopedPrompt use{p};
    TestFailureHandler handler;
    CloseAllAtEnd closeAll;

    // Ten live services over two customers and two deleted ones, not in date order; the
    // register's table open with its date-and-time order.
    void openServices() {
        std::vector<Row> rows;
        for (int i = 0; i < 12; ++i) {
            rows.push_back({{"DATA", Value(Date::fromYmd(2026, 3, 12 - i))},
                            {"ORA", Value(std::string("10:00"))},
                            {"CLIENTE", Value(std::string(i % 2 ? "ROSSI MARIA" : "BIANCHI ANNA"))},
                            {"*", Value(i == 3 || i == 8)}});
        }
        makeCatalogueTable("PRESTAZI", rows);
        DBOPEN(true, "PRESTAZI", {}, false);
        ORDCONDSET(kIndexCondition, notDeleted());
        const CatalogueIndex& index = *findIndex("PRESTAZI");
        ORDBUILD("PRESTAZI", {}, index.keyText, catalogueKey(index));
        WorkAreas::current().goTop();
    }
    static WorkArea& area() { return WorkAreas::current(); }
    static std::string viewFile() { return viewFileName(WorkAreas::currentNumber()); }
    static engine::ConditionFunction customer(const std::string& name) {
        return [name](WorkArea& w) { return trimRight(w.get("CLIENTE").text()) == name; };
    }
    static std::vector<std::string> days() { return column(area(), "DATA"); }
};

}  // namespace

TEST_F(ViewsTest, SetThenClearComesBackToTheDateOrder) {
    openServices();
    area().goBottom();
    DBSETVIEW(customer("ROSSI MARIA"));
    EXPECT_TRUE(fs::exists(viewFile()));
    EXPECT_EQ(area().orderName(), viewTagName(WorkAreas::currentNumber()));
    EXPECT_TRUE(HASVIEW());
    EXPECT_EQ(area().keyCount(), 5u);  // i = 1, 5, 7, 9, 11 (3 is deleted)
    EXPECT_EQ(TOTREC(false), 5);
    EXPECT_EQ(TOTREC(), 10);  // the first index: every live row
    EXPECT_EQ(days(), (std::vector<std::string>{"20260301", "20260303", "20260305", "20260307",
                                                "20260311"}));
    // The key is the date order's: the first row is current.
    area().goTop();
    EXPECT_EQ(area().get("DATA").date().dtos(), "20260301");
    EXPECT_EQ(std::count(p.waitTexts.begin(), p.waitTexts.end(), "Elaborazione in corso..."), 1);
    EXPECT_FALSE(p.waitBox.has_value());

    area().skip(2);
    DBCLEARVIEW();
    EXPECT_FALSE(fs::exists(viewFile()));
    EXPECT_FALSE(HASVIEW());
    EXPECT_EQ(area().orderName(), "PRESTAZI");
    EXPECT_EQ(area().keyCount(), 10u);
    EXPECT_EQ(area().get("DATA").date().dtos(), "20260301");  // the first row again
    EXPECT_EQ(area().keyPosition(), 1u);
}

TEST_F(ViewsTest, QuietWhenAWaitBoxIsUp) {
    openServices();
    POPMSG(std::string("Ricerca in corso..."));
    DBSETVIEW(customer("BIANCHI ANNA"));
    EXPECT_EQ(std::count(p.waitTexts.begin(), p.waitTexts.end(), "Elaborazione in corso..."), 0);
    ASSERT_TRUE(p.waitBox.has_value());
    EXPECT_EQ(p.waitBox->text, "Ricerca in corso...");
    POPMSG();
    DBSETVIEW(customer("BIANCHI ANNA"), {}, std::nullopt, true);  // quiet on request
    EXPECT_EQ(std::count(p.waitTexts.begin(), p.waitTexts.end(), "Elaborazione in corso..."), 0);
}

TEST_F(ViewsTest, ChangedRowStaysInTheViewUnderItsNewKey) {
    openServices();
    DBSETVIEW(customer("ROSSI MARIA"));
    area().goTop();  // 01/03, ROSSI
    DBLOCK(true);
    area().put("CLIENTE", Value(std::string("VERDI LUCIA")));
    area().put("DATA", Value(Date::fromYmd(2026, 4, 1)));
    area().flush();
    area().unlockAll();
    EXPECT_EQ(area().keyCount(), 5u);  // kept by the stored condition, not the predicate
    EXPECT_EQ(days().back(), "20260401");
    DBAPP();  // a new row joins the view
    area().put("DATA", Value(Date::fromYmd(2026, 2, 1)));
    area().flush();
    area().unlockAll();
    EXPECT_EQ(area().keyCount(), 6u);
    EXPECT_EQ(days().front(), "20260201");
}

TEST_F(ViewsTest, TheRangeGoesOverToTheViewAndBack) {
    openServices();
    area().setRange("20260305", "20260310");
    DBSETVIEW(customer("ROSSI MARIA"));
    EXPECT_EQ(days(), (std::vector<std::string>{"20260305", "20260307"}));
    DBCLEARVIEW();
    EXPECT_EQ(area().orderName(), "PRESTAZI");
    EXPECT_EQ(area().keyCount(), 5u);  // 05, 06, 07, 10 and 08 (09 is deleted)
    EXPECT_EQ(area().rangeLow(), std::optional<std::string>("20260305"));
}

TEST_F(ViewsTest, TheSavedOrderComesBack) {
    openServices();
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("NOMI", {}, "CLIENTE", [](WorkArea& w) { return Value(w.get("CLIENTE").text()); });
    ASSERT_EQ(area().orderName(), "NOMI");
    DBCLEARVIEW();  // no view: the order stays as it is
    EXPECT_EQ(area().orderName(), "NOMI");
    DBSETVIEW(customer("BIANCHI ANNA"), {}, ViewKey{"DTOS(DATA)", [](WorkArea& w) {
                                                        return Value(w.get("DATA").date().dtos());
                                                    }});
    EXPECT_EQ(area().keyCount(), 5u);
    EXPECT_EQ(days().front(), "20260302");
    DBCLEARVIEW();
    EXPECT_EQ(area().orderName(), "NOMI");
    EXPECT_EQ(area().orderCount(), 2);
}

// A view built along the active order leaves the table's own index files open; their orders
// come back from it as if the files had been opened again: no range on any of them.
TEST_F(ViewsTest, TheTablesOwnOrdersComeBackWithoutTheirRanges) {
    openServices();
    ORDCONDSET(kIndexCondition, notDeleted());
    ORDBUILD("NOMI", {}, "CLIENTE", [](WorkArea& w) { return Value(w.get("CLIENTE").text()); });
    area().setRange("ROSSI", "ROSSI");
    ASSERT_EQ(area().keyCount(), 5u);
    area().setOrder("PRESTAZI");
    const auto withoutRange = [&](const char* order) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(area().setOrder(order));
        EXPECT_FALSE(area().rangeLow().has_value());
        EXPECT_EQ(area().keyCount(), 10u);
    };
    DBSETVIEW(customer("ROSSI MARIA"), {}, std::nullopt, std::nullopt, false, true);
    EXPECT_EQ(area().keyCount(), 5u);
    withoutRange("NOMI");
    area().setOrder(viewTagName(WorkAreas::currentNumber()));
    DBCLEARVIEW();
    EXPECT_EQ(area().orderName(), "PRESTAZI");
    EXPECT_EQ(area().orderCount(), 2);
    withoutRange("NOMI");
    withoutRange("PRESTAZI");
}

TEST_F(ViewsTest, ClosingTheWorkAreaDeletesTheViewFile) {
    openServices();
    DBSETVIEW(customer("ROSSI MARIA"));
    const std::string file = viewFile();
    ASSERT_TRUE(fs::exists(file));
    DBCLOSE();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ViewsTest, NoViewAboveWorkArea249) {
    openServices();
    DBCLOSE();
    WorkAreas::select(250);
    DBOPEN(false, "PRESTAZI");
    ORDADD("PRESTAZI");
    EXPECT_THROW(DBSETVIEW(customer("ROSSI MARIA")), FailureError);
    EXPECT_FALSE(fs::exists(viewFileName(250)));
    EXPECT_EQ(area().orderName(), "PRESTAZI");
}

// Two copies of the program on one computer search the same register in the same work area at
// once: each sees exactly its own matches, as their view files are their own.
TEST_F(ViewsTest, TwoProcessesSearchingAtOnceEachSeeTheirOwnMatches) {
    openServices();
    CLOSEALL();
    auto search = [](const std::string& who, const std::vector<std::string>& expected) {
        return [who, expected](int toParent, int fromParent) {
            DBOPEN(true, "PRESTAZI");
            ORDADD("PRESTAZI");
            DBSETVIEW(customer(who));
            Station::tell(toParent, 'b');  // built
            Station::hear(fromParent);     // both have built
            bool same = days() == expected;
            DBCLEARVIEW();
            CLOSEALL();
            removeProcessTempFolders();
            Station::tell(toParent, same ? 'y' : 'n');
        };
    };
    const std::vector<std::string> rossi{"20260301", "20260303", "20260305", "20260307",
                                         "20260311"};
    const std::vector<std::string> bianchi{"20260302", "20260306", "20260308", "20260310",
                                           "20260312"};
    Station first(search("ROSSI MARIA", rossi));
    Station second(search("BIANCHI ANNA", bianchi));
    EXPECT_EQ(first.receive(), 'b');
    EXPECT_EQ(second.receive(), 'b');
    first.send('g');
    second.send('g');
    EXPECT_EQ(first.receive(), 'y');
    EXPECT_EQ(second.receive(), 'y');
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);
}

// A symbolic link planted where the view file of a work area used to be is never written
// through.
TEST_F(ViewsTest, ALinkPlantedAtTheOldViewNameIsLeftAlone) {
    openServices();
    fs::create_directory(dir / "tmp");
    SETTEMP(dir / "tmp/");
    const std::string victim = dir / "victim.txt";
    writeFile(victim, "keep");
    const std::string planted =
        dir / ("tmp/\x7FVIEW" + std::to_string(WorkAreas::currentNumber()) + ".NTX");
    fs::create_symlink(victim, planted);
    DBSETVIEW(customer("ROSSI MARIA"));
    EXPECT_EQ(area().keyCount(), 5u);
    EXPECT_NE(viewFile(), planted);
    DBCLEARVIEW();
    CLOSEALL();
    EXPECT_TRUE(fs::is_symlink(planted));
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    SETTEMP("");
}

// A view built along the active order within its range holds the live rows of the range that
// the predicate accepts, both ends included: when the order's entries are taken as they are
// (no predicate, the order's own key and condition), when the rows are read, and when the order
// also holds deleted rows. Rows another station added after the order was opened count too.
TEST_F(ViewsTest, AlongTheOrderWithinItsRange) {
    struct Case {
        const char* name;
        bool orderSkipsDeleted;
        engine::ConditionFunction predicate;
        std::vector<std::string> days;
    };
    const Case cases[] = {
        {"entries taken as they are",
         true,
         nullptr,
         {"20260303", "20260305", "20260306", "20260307", "20260308", "20260310", "20260310"}},
        {"rows read for the predicate",
         true,
         customer("ROSSI MARIA"),
         {"20260303", "20260305", "20260307", "20260310"}},
        {"an order that keeps deleted rows",
         false,
         nullptr,
         {"20260303", "20260305", "20260306", "20260307", "20260308", "20260310", "20260310"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openServices();
        if (!c.orderSkipsDeleted) {
            const CatalogueIndex& index = *findIndex("PRESTAZI");
            ORDBUILD("PRESTAZI", {}, index.keyText, catalogueKey(index));
        }
        CLOSEALL();
        DBOPEN(true, "PRESTAZI");  // shared, as every station has it
        ORDADD("PRESTAZI");
        area().setRange("20260303", "20260310");
        area().goTop();
        {
            // Another station adds a service on the last day of the range, one deleted at
            // once and one the day after the range.
            WorkArea other(200);
            other.open(area().path(), engine::OpenOptions::sharedAs("ALTRA"));
            other.addIndex(area().orderFile());
            const auto add = [&](int day, bool deleted) {
                other.append();
                other.put("DATA", Value(Date::fromYmd(2026, 3, day)));
                other.put("ORA", Value(std::string("12:00")));
                other.put("CLIENTE", Value(std::string("ROSSI MARIA")));
                if (deleted) other.markDeleted();
                other.flush();
                other.unlockAll();
            };
            add(10, false);
            add(5, true);
            add(11, false);
        }
        DBSETVIEW(c.predicate, {}, std::nullopt, std::nullopt, false, true);
        EXPECT_EQ(days(), c.days);
        EXPECT_EQ(area().keyCount(), c.days.size());
        DBCLEARVIEW();
        CLOSEALL();
    }
}
