/*
 * Tests the machine-busy check INUSO on a register table and the PRESTAZIONI register dialog.
 * INUSO is checked against four stored services for the same or another machine and time, for new
 * or changed services and within a search view, and it must leave the current record where it was.
 * The dialog tests check its title count, which buttons each state enables, the row it opens on, a
 * deletion giving vouchers and machine minutes back, and what a user with ACS_LEVEL 2 may do.
 */
#include <gtest/gtest.h>

#include "service_fixture.h"

namespace velt::test {
namespace {

using services::INUSO;

// ---- the machine-busy test on the register's own table -----------------------------------

struct BusyCase {
    const char* name;
    const char* time;
    const char* machine;
    // True when checking a new service, false for a change of the current one.
    bool lNew;
    bool onBooked;  // the register stands on the booked service (a change of it)
    // The answer INUSO must give.
    bool busy;
};

class MachineBusy : public ServiceTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(MachineBusy, AnswersAndKeepsTheCurrentRow) {
    const BusyCase& c = GetParam();
    // Stored slots are 10:00 and 10:30 on SOLE 1, 11:00 with no machine, and 12:00 on SOLE 2.
    addService(kDay, "10:00", "ROSSI MARIO", "SOLE 1", 12, 15);
    const auto booked = addService(kDay, "10:30", "BIANCHI ANNA", "SOLE 1", 12, 15);
    addService(kDay, "11:00", "BIANCHI ANNA", "", 12, 15);
    const auto last = addService(kDay, "12:00", "BIANCHI ANNA", "SOLE 2", 12, 15);
    registers::RegisterTable table("PRESTAZI", {"PRESTAZI"});
    // The current record decides which service counts as itself on a change.
    table->goTo(c.onBooked ? booked : last);
    const std::uint32_t before = table->recno();
    EXPECT_EQ(INUSO(table, kDay, c.time, c.machine, c.lNew), c.busy);
    // INUSO searches the table but must leave it on the record it started from.
    EXPECT_EQ(table->recno(), before);
}

// On a change, the service being edited does not clash with its own slot, but when new the same
// row counts; any other service in the slot clashes, including two without a machine.
INSTANTIATE_TEST_SUITE_P(
    Cases, MachineBusy,
    ::testing::Values(BusyCase{"SameMachineSameSlot", "10:30", "SOLE 1", true, false, true},
                      BusyCase{"OtherMachine", "10:30", "SOLE 2", true, false, false},
                      BusyCase{"OtherTime", "10:45", "SOLE 1", true, false, false},
                      BusyCase{"TwoWithoutMachineClash", "11:00", "", true, false, true},
                      BusyCase{"TheServiceItselfOnAChange", "10:30", "SOLE 1", false, true, false},
                      BusyCase{"ItselfCountsWhenNew", "10:30", "SOLE 1", true, true, true},
                      BusyCase{"AnotherOnAChange", "10:00", "SOLE 1", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, MachineBusyLooksOnlyAtTheSearchView) {
    addService(kDay, "10:00", "ROSSI MARIO", "SOLE 1", 12, 15);
    addService(kDay, "11:00", "BIANCHI ANNA", "SOLE 1", 12, 15);
    registers::RegisterTable table("PRESTAZI", {"PRESTAZI"});
    // The view hides the 10:00 service, so INUSO sees only the 11:00 one.
    table.setView([](engine::WorkArea& a) { return a.get("ORA").text() == "11:00"; });
    EXPECT_FALSE(INUSO(table, kDay, "10:00", "SOLE 1", true));
    EXPECT_TRUE(INUSO(table, kDay, "11:00", "SOLE 1", true));
}

// ---- the register dialog -----------------------------------------------------------------

TEST_F(ServiceTest, EmptyTableCountsAndButtons) {
    // With no rows, only adding and searching are enabled.
    onDialog("Prestazioni - 0 di 0", [&](QDialog* reg) {
        EXPECT_TRUE(button(reg, "&Aggiungi")->isEnabled());
        EXPECT_TRUE(button(reg, "&Ricerca")->isEnabled());
        EXPECT_FALSE(button(reg, "&Modifica")->isEnabled());
        EXPECT_FALSE(button(reg, "&Elimina")->isEnabled());
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
}

TEST_F(ServiceTest, FirstServiceAddedCountsOneAndEnablesTheRowButtons) {
    onDialog("Prestazioni - 0 di 0", [&](QDialog* reg) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            readCode(entry, kRossiCode);
            choose(lists(entry)[kType], "LETTINO");
            choose(lists(entry)[kMachine], "SOLE 1");
            click(entry, "&Conferma");
        });
        click(reg, "&Aggiungi");
        // After the add, the title counts the new row and the row buttons turn on.
        EXPECT_EQ(reg->windowTitle().toStdString(), "Prestazioni - 1 di 1");
        EXPECT_TRUE(button(reg, "&Modifica")->isEnabled());
        EXPECT_TRUE(button(reg, "&Elimina")->isEnabled());
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
    EXPECT_EQ(rowsOf("PRESTAZI", {"CLIENTE"}).size(), 1u);
}

TEST_F(ServiceTest, OpensOnTheMostRecentService) {
    addService(kDay, "18:00", "ROSSI MARIO", "SOLE 1", 12, 15);
    addService(Date::fromYmd(2026, 3, 15), "09:00", "BIANCHI ANNA", "SOLE 2", 8, 10);
    addService(kDay, "09:00", "ROSSI MARIO", "SOLE 2", 12, 15);
    // The newest is 15/03 at 09:00, added second: the register opens on the latest date and time,
    // not on the last row added.
    onDialog("Prestazioni - 3 di 3", [&](QDialog* reg) {
        onDialog("Modifica", [&](QDialog* entry) {
            auto f = fields(entry);
            EXPECT_EQ(shown(f[kDate]), "15/03/2026");
            EXPECT_EQ(shown(f[kTime]), "09:00");
            EXPECT_EQ(shown(f[kCustomer]), "BIANCHI ANNA");
            click(entry, "&Annulla");
        });
        click(reg, "&Modifica");
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
}

TEST_F(ServiceTest, DeleteGivesVouchersAndMinutesBackAndStaysOnTheNextService) {
    addService(kDay, "09:00", "ROSSI MARIO", "SOLE 1", 12, 20, true);
    addService(kDay, "10:00", "BIANCHI ANNA", "SOLE 2", 8, 10);
    addRows("ABBONAM", {{{"CLIENTE", "         1"},
                         {"DATA", Date::fromYmd(2026, 2, 1)},
                         {"BUONI", 10},
                         {"RESIDUI", 7}}});
    onDialog("Prestazioni - 2 di 2", [&](QDialog* reg) {
        QWidget* list = reg->focusWidget();  // the list has the focus on opening
        ASSERT_NE(list, nullptr);
        // Home moves to the 09:00 service, the one paid by subscription.
        QTest::keyClick(list, Qt::Key_Home);
        QApplication::processEvents();
        click(reg, "&Elimina");
        // The deleted row is gone from the count, and the register stands on the 10:00 service.
        EXPECT_EQ(reg->windowTitle().toStdString(), "Prestazioni - 1 di 1");
        onDialog("Modifica", [&](QDialog* entry) {
            EXPECT_EQ(shown(fields(entry)[kCustomer]), "BIANCHI ANNA");
            click(entry, "&Annulla");
        });
        click(reg, "&Modifica");
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
    EXPECT_EQ(messages(), std::vector<std::string>{"Confermi la cancellazione?"});
    // 2 vouchers back to the newest subscription first: it had room for 3.
    EXPECT_EQ(vouchersLeft(), 10);
    EXPECT_EQ(fieldOf("ABBONAM", 2, "RESIDUI").num(), 9);
    // The deleted service's 12 minutes go back to SOLE 1, though addService never took them; SOLE
    // 2 keeps 500.
    EXPECT_EQ(minutesLeft(0), 1012);
    EXPECT_EQ(minutesLeft(1), 500);
}

TEST_F(ServiceTest, DeleteCancelledKeepsEverything) {
    addService(kDay, "09:00", "ROSSI MARIO", "SOLE 1", 12, 20, true);
    // The deletion question is answered Cancel.
    seam_.answers = {button::kCancel};
    onDialog("Prestazioni - 1 di 1", [&](QDialog* reg) {
        click(reg, "&Elimina");
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
    EXPECT_EQ(rowsOf("PRESTAZI", {"CLIENTE"}).size(), 1u);
    EXPECT_EQ(minutesLeft(0), 1000);
}

TEST_F(ServiceTest, BelowLevelOneOnlyAddingAndPrinting) {
    addService(kDay, "09:00", "ROSSI MARIO", "SOLE 1", 12, 15);
    // With ACS_LEVEL 2, only Aggiungi stays enabled among these buttons, and the list must not
    // open an editor.
    currentUser().ACS_LEVEL = 2;
    bool editorOpened = false;
    onDialog("Prestazioni - 1 di 1", [&](QDialog* reg) {
        EXPECT_TRUE(button(reg, "&Aggiungi")->isEnabled());
        EXPECT_FALSE(button(reg, "&Modifica")->isEnabled());
        EXPECT_FALSE(button(reg, "&Elimina")->isEnabled());
        EXPECT_FALSE(button(reg, "&Ricerca")->isEnabled());
        QWidget* list = reg->focusWidget();  // the list has the focus on opening
        ASSERT_NE(list, nullptr);
        // An entry form that opened anyway is noted and closed, so that the test fails, not hangs.
        QTimer::singleShot(300, [&] {
            if (QDialog* top = topDialog(); top && top != reg) {
                editorOpened = true;
                top->reject();
            }
        });
        // Neither a double click nor Return on the list may open the entry form; the 400 ms wait
        // lets the 300 ms check run.
        QTest::mouseDClick(list, Qt::LeftButton, {}, QPoint(20, 30));
        QTest::keyClick(list, Qt::Key_Return);
        QTest::qWait(400);
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
    EXPECT_FALSE(editorOpened);
}

}  // namespace
}  // namespace velt::test
