/*
 * Tests the database picker (DBCOMBO) on a form whose text field gets its value from an indexed
 * table, and the placement helper pickerPlace. Each fixture test builds a table and its index on
 * disk, closes it, and shows a dialog with the field and a button beside it. DBCOMBO then runs its
 * own modal loop, so the keys are sent from a polling timer armed beforehand by whenOpen. After
 * the picker returns, the tests check the field's variable, the change callback count and the
 * button state.
 */
#include "ui/dbcombo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "data/access.h"
#include "data/data_fixture.h"
#include "data/temp_folder.h"
#include "ui/browse.h"
#include "ui/dialog.h"
#include "ui/get.h"
#include "ui/listsearch.h"

using namespace velt;
using namespace velt::test;

namespace {

void ensureApp() {
    // QApplication keeps references to argc and argv for its whole life, so both are static and
    // outlive this call.
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

std::string padded(const std::string& s) {
    // The tests compare the untrimmed field variable with this 40-character form.
    return s + std::string(40 - s.size(), ' ');
}

// The customer table with its name index, and a form with the customer field and its button.
struct PickerTest : ::testing::Test {
    TempFolder dir;
    ScriptedPrompt p;
    ScopedPrompt use{p};
    TestFailureHandler handler;
    CloseAllAtEnd closeAll;
    std::unique_ptr<TDialog> dlg;
    std::string name = padded("BIANCHI ANNA");
    std::string other = "x";
    TGet* get = nullptr;
    TGet* button = nullptr;
    int changes = 0;
    bool buttonOffWhileOpen = false;

    void SetUp() override {
        ensureApp();
        std::vector<Row> rows;
        for (const char* n : {"ROSSI MARIA", "BIANCHI ANNA", "VERDI LUCIA", "ROSA NERI"})
            rows.push_back({{"CLIENTE", Value(std::string(n))}});
        makeCatalogueTable("CLIENTI", rows);
        DBOPEN(true, "CLIENTI", {}, false);
        // The condition is set before ORDBUILD so that the built index takes it in.
        ORDCONDSET(kIndexCondition, notDeleted());
        ORDBUILD("CLIENTI", {}, findIndex("CLIENTI")->keyText, catalogueKey(*findIndex("CLIENTI")));
        // The table is closed again so that DBCOMBO opens it by itself.
        DBCLOSE();
        TDialog::Spec spec;
        spec.nBottom = 200, spec.nRight = 400;
        dlg = std::make_unique<TDialog>(spec);
        dlg->Activate(true, false);
        get = TGet::New(10, 10, name, *dlg, 250, 20);
        button = TGet::New(10, 265, other, *dlg, 20, 20);
        // Counts the field's change callbacks: zero after Escape, one after a choice.
        get->bChange = [this] { ++changes; };
        QApplication::processEvents();
    }
    void TearDown() override {
        dlg->End(2);
        QApplication::processEvents();
        // Widgets deleted with deleteLater are destroyed here, before the next test builds its
        // own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    DbComboArgs args() {
        DbComboArgs a;
        a.cTable = "CLIENTI";
        a.cIndex = "CLIENTI";
        a.bShow = [](engine::WorkArea& w) { return w.get("CLIENTE"); };
        a.oGet = get;
        a.oBtn = button;
        a.lSearch = true;
        return a;
    }
    // Runs `steps` on the open list once the picker waits.
    void whenOpen(std::function<void(TWBrowse&)> steps) {
        // DBCOMBO blocks in its modal loop, so a 5 ms timer polls until the list exists. The timer
        // is parented to the dialog window, so it goes when the window does.
        auto* timer = new QTimer(dlg->hWnd.data());
        QObject::connect(timer, &QTimer::timeout, [this, timer, steps] {
            TWBrowse* list = openPickerList();
            if (list == nullptr) return;
            timer->stop();
            // Records the button state while the picker is open, for the check after DBCOMBO
            // returns.
            buttonOffWhileOpen = !button->hWnd->isEnabled();
            steps(*list);
        });
        timer->start(5);
    }
};

}  // namespace

TEST_F(PickerTest, EscapePutsTheValueBack) {
    whenOpen([this](TWBrowse& list) {
        EXPECT_EQ(trimRight(get->VarGet().text()), "BIANCHI ANNA");  // opened on the field's row
        QTest::keyClick(list.hWnd.data(), Qt::Key_Down);
        // In key order ROSA NERI follows BIANCHI ANNA, and moving the highlight already writes to
        // the field.
        EXPECT_EQ(trimRight(get->VarGet().text()), "ROSA NERI");  // the highlight is copied
        QTest::keyClick(list.hWnd.data(), Qt::Key_Escape);
    });
    EXPECT_FALSE(DBCOMBO(args()));
    EXPECT_EQ(name, padded("BIANCHI ANNA"));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(buttonOffWhileOpen);
    EXPECT_TRUE(button->hWnd->isEnabled());
    // The work area the picker opened is closed again on return.
    EXPECT_TRUE(engine::WorkAreas::find("ALIAS002") == nullptr);
}

TEST_F(PickerTest, ChoosingKeepsTheRowAndRunsTheChange) {
    whenOpen([](TWBrowse& list) {
        QTest::keyClicks(list.hWnd.data(), "ross");  // the typed text is sought
        // The typed letters are upper-cased before the seek.
        EXPECT_EQ(keySearchText(), "ROSS");
        QTest::keyClick(list.hWnd.data(), Qt::Key_Return);
    });
    EXPECT_TRUE(DBCOMBO(args()));
    EXPECT_EQ(trimRight(name), "ROSSI MARIA");
    EXPECT_EQ(changes, 1);
}

TEST_F(PickerTest, AUniqueIndexListsEachKeyOnceUnderAFilter) {
    std::vector<Row> rows;
    for (const char* c : {"MILANO", "ROMA", "MILANO", "TORINO", "ROMA"})
        rows.push_back({{"CITTA", Value(std::string(c))}});
    makeTable("CITTA", {{"CITTA", 'C', 20, 0}}, rows);
    DBOPEN(true, "CITTA", {}, false);
    ORDBUILD(
        "CITTA", {}, "CITTA", [](engine::WorkArea& w) { return w.get("CITTA"); }, true);
    DBCLOSE();
    std::uint64_t listed = 0;
    whenOpen([&](TWBrowse& list) {
        listed = engine::WorkAreas::current().keyCount();
        QTest::keyClick(list.hWnd.data(), Qt::Key_Escape);
    });
    DbComboArgs a = args();
    a.cTable = a.cIndex = "CITTA";
    a.bShow = [](engine::WorkArea& w) { return w.get("CITTA"); };
    a.bFilter = [](engine::WorkArea& w) { return trimRight(w.get("CITTA").text()) != "TORINO"; };
    EXPECT_FALSE(DBCOMBO(a));
    // The filter drops TORINO, so two of the three keys are counted.
    EXPECT_EQ(listed, 2u);  // MILANO and ROMA, once each
}

// A text field over a list in number order: the field's text is sought as a number.
TEST_F(PickerTest, ANumericListKeyIsSoughtAsTheNumber) {
    std::vector<Row> rows;
    for (int code : {100, 7, 42, 420}) rows.push_back({{"CODICE", Value(code)}});
    makeTable("CODICI", {{"CODICE", 'N', 5, 0}}, rows);
    DBOPEN(true, "CODICI", {}, false);
    ORDBUILD("CODICI", {}, "CODICE", [](engine::WorkArea& w) { return w.get("CODICE"); });
    DBCLOSE();
    name = "42";
    double onOpen = 0;
    whenOpen([&](TWBrowse& list) {
        onOpen = engine::WorkAreas::current().get("CODICE").number().value;
        QTest::keyClick(list.hWnd.data(), Qt::Key_Escape);
    });
    DbComboArgs a = args();
    a.cTable = a.cIndex = "CODICI";
    a.bShow = [](engine::WorkArea& w) {
        return Value(std::to_string(static_cast<int>(w.get("CODICE").number().value)));
    };
    EXPECT_FALSE(DBCOMBO(a));
    // The text "42" seeks the number 42, so the list opens on 42, not on 420.
    EXPECT_EQ(onOpen, 42);
    EXPECT_EQ(name, "42");
}

TEST(PickerPlace, BelowTheFieldOrAboveNearTheBottom) {
    const PickerPlace below = pickerPlace(100, 300, 250, 9, 800);
    // With 300 as the second argument, the list sits below at 305, and its left edge is 105.
    EXPECT_EQ(below.nHeight, 152);
    EXPECT_EQ(below.nTop, 305);
    EXPECT_EQ(below.nLeft, 105);
    const PickerPlace above = pickerPlace(100, 700, 250, 9, 800);
    // At 700 instead of 300 the list goes above: its top is 528 (700 - 152 - 25 + 5), and its
    // bottom, 680, stays under 700.
    EXPECT_EQ(above.nTop, 700 - 152 - 25 + 5);
    EXPECT_LT(above.nTop + above.nHeight, 700);
}
