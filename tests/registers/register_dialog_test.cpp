/*
 * Drives the register dialog with scripted clicks inside its modal loop, then checks the tables
 * afterwards. The tests cover how the Modifica and Elimina rules and the title follow each press,
 * where the delete hook falls relative to the confirmation question, how a key range and a view
 * narrow the list, and that a thrown Abandon closes the dialog and its work areas. Each test seeds
 * rows, builds a RegisterTable and a RegisterSpec (mostly through the fixture's customerRegister)
 * and queues onDialog scripts. The scripts must be queued before runRegister, because runRegister
 * blocks until the script clicks Chiudi or the dialog is closed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "data/engine/work_areas.h"
#include "register_fixture.h"

namespace velt::test {
namespace {

using registers::RegisterTable;
using Registers = FrameworkTest;

// Counts the rows the table shows at the moment of the call, so the title tracks adds, deletes and
// views; with only Rossi seeded it gives "Registro - 1".
std::string countTitle(RegisterTable& table) {
    return "Registro - " + std::to_string(table.shownCount());
}

std::string title(QDialog* dlg) {
    return dlg->windowTitle().toStdString();
}

// Extra flips level1, which both rules read, so both buttons grey out or come back together. The
// script then checks that Return opens nothing while they are refused, and that the title goes 1,
// 2, 1 as a row is added and then deleted.
TEST_F(Registers, EnabledRulesAndTheTitleFollowEveryPress) {
    addRows("CLIENTI", {{{"CLIENTE", "Rossi"}, {"BARRE", "1"}}});
    const registers::EntrySpec entry = customerEntry();
    RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    registers::RegisterSpec spec = customerRegister(table, entry);
    // Captured by reference in both rule callbacks and in the Extra action, so one press changes
    // what both rules answer.
    bool level1 = true;
    // Two presses bring level1 back to true before Aggiungi and Elimina are used; the final check
    // on presses confirms both happened.
    int presses = 0;
    spec.title = [&] { return countTitle(table); };
    spec.canModify = [&] { return level1; };
    spec.canDelete = [&] { return level1; };
    spec.extraButtons = {{.id = kExtraButton,
                          .action =
                              [&] {
                                  level1 = !level1;
                                  ++presses;
                              },
                          .needsRow = false}};
    onDialog("Registro - 1", [&](QDialog* reg) {
        EXPECT_TRUE(button(reg, "&Modifica")->isEnabled());
        click(reg, "&Extra");  // the rule now refuses: greyed at once
        EXPECT_FALSE(button(reg, "&Modifica")->isEnabled());
        EXPECT_FALSE(button(reg, "&Elimina")->isEnabled());
        QTest::keyClick(reg->focusWidget(), Qt::Key_Return);  // Enter edits only as Modifica
        QApplication::processEvents();
        // Still the register on top after Return means no entry dialog opened over it while the
        // rules refuse.
        EXPECT_EQ(topDialog(), reg);
        click(reg, "&Extra");
        // Queued before Aggiungi is clicked, because the click does not return until the entry
        // dialog's own modal loop ends, which only the script's Conferma brings about.
        onDialog("Aggiungi", [&](QDialog* dlg) {
            typeInto(fields(dlg)[0], "Bianchi");
            click(dlg, "&Conferma");
        });
        click(reg, "&Aggiungi");
        EXPECT_EQ(title(reg), "Registro - 2");
        click(reg, "&Elimina");  // the scripted prompt answers OK
        EXPECT_EQ(title(reg), "Registro - 1");
        click(reg, "&Chiudi");
    });
    // Blocks in the register's modal loop while the queued script runs, and returns after Chiudi.
    registers::runRegister(table, spec);
    EXPECT_EQ(presses, 2);
    // Rossi plus the added Bianchi made two rows and one was deleted, so one live row remains.
    EXPECT_EQ(rowsOf("CLIENTI", {"CLIENTE"}).size(), 1u);
}

// The three cases place the hook in the delete sequence: a cancelled question never reaches the
// hook, a hook returning false stops the delete after running, and the row goes only when both the
// answer and the hook agree.
TEST_F(Registers, TheDeleteHookRunsAfterTheQuestionAndBeforeTheRowIsMarked) {
    struct Case {
        const char* what;
        int answer;  // to "Confermi la cancellazione?"
        bool hookAgrees;
        bool hookRuns;
        bool deleted;
    };
    const Case cases[] = {
        {"cancelled", button::kCancel, true, false, false},
        {"refused by the hook", button::kOk, false, true, false},
        {"deleted", button::kOk, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows from earlier iterations stay in CLIENTI, so each case names its row after itself
        // and later finds it by that name.
        const auto recnos = addRows("CLIENTI", {{{"CLIENTE", c.what}}});
        const registers::EntrySpec entry = customerEntry();
        RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
        // Makes this case's row current, so Elimina acts on it rather than on a row left by an
        // earlier case.
        table->goTo(recnos[0]);
        registers::RegisterSpec spec = customerRegister(table, entry);
        bool ran = false;
        spec.beforeDelete = [&] {
            ran = true;
            // Inside the hook the row still holds its name and is not yet marked deleted, which
            // shows the hook runs before the mark.
            EXPECT_FALSE(fieldOf("CLIENTI", recnos[0], "CLIENTE").isNil());
            EXPECT_FALSE(table->deleted());
            // The hook may work on other tables and move this one: the delete still hits
            // the row the operator chose.
            addRows("ABBONAM", {{{"CLIENTE", "         1"}}});
            table->goTop();
            return c.hookAgrees;
        };
        // The scripted prompt returns this button as the answer to the confirmation question.
        seam_.answers = {c.answer};
        // Without a title callback the register keeps its template caption, so the bare "Registro"
        // is awaited.
        onDialog("Registro", [&](QDialog* reg) {
            click(reg, "&Elimina");
            click(reg, "&Chiudi");
        });
        registers::runRegister(table, spec);
        EXPECT_EQ(ran, c.hookRuns);
        const auto names = rowsOf("CLIENTI", {"CLIENTE"});
        // rfind at position 0 is a prefix test, so blanks stored after the name do not stop the
        // match.
        const bool stillThere = std::any_of(names.begin(), names.end(), [&](const auto& row) {
            return row[0].text().rfind(c.what, 0) == 0;
        });
        EXPECT_EQ(stillThere, !c.deleted);
    }
}

// The range keeps customer 1's two ABBONAM rows. beforeWrite stamps the new row with customer 1,
// so it falls inside the range, the count becomes 3, and Modifica then opens that row and shows
// the 7 typed vouchers.
TEST_F(Registers, ARangeShowsOnlyItsRowsAndANewRowInItIsCurrent) {
    addRows("ABBONAM",
            {{{"CLIENTE", "         1"}, {"DATA", Date::fromYmd(2024, 2, 3)}, {"BUONI", 10}},
             {{"CLIENTE", "         2"}, {"DATA", Date::fromYmd(2024, 1, 1)}, {"BUONI", 5}},
             {{"CLIENTE", "         1"}, {"DATA", Date::fromYmd(2024, 1, 15)}, {"BUONI", 3}}});
    registers::EntrySpec entry;
    entry.templateName = "TESTENT";
    // Only TIPO and BUONI are typed; CLIENTE and DATA come from beforeWrite, which is what places
    // the new row inside the range.
    entry.fields = {{.name = "TIPO", .control = 101, .picture = "@!"},
                    {.name = "BUONI", .control = 102, .picture = "999"}};
    entry.save.lockTable = false;
    entry.save.beforeWrite = [](registers::EntryForm&, engine::WorkArea& a) {
        a.put("CLIENTE", Value("         1"));
        a.put("DATA", Value(Date::fromYmd(2024, 3, 1)));
    };
    RegisterTable table("ABBONAM", {"ABBONAM"});
    // Both bounds are the same padded code, so only rows of customer 1 qualify.
    table.setRange("         1", "         1");
    registers::RegisterSpec spec;
    spec.templateName = "TESTREG";
    spec.title = [&] { return countTitle(table); };
    spec.columns = {{"BN", 0, registers::Align::Right, [](engine::WorkArea& a) {
                         return registers::plainNumber(a.get("BUONI").num());
                     }}};
    spec.entry = [&](bool lNew) { registers::runEntry(table, entry, lNew); };
    double firstShown = 0, editedVouchers = 0;
    // Read before runRegister, so it shows where setRange leaves the table rather than where the
    // dialog moves it.
    firstShown = table->get("BUONI").num();
    onDialog("Registro - 2", [&](QDialog* reg) {
        onDialog("Aggiungi", [&](QDialog* dlg) {
            typeInto(fields(dlg)[0], "dieci");
            typeInto(fields(dlg)[1], "7");
            click(dlg, "&Conferma");
        });
        click(reg, "&Aggiungi");
        EXPECT_EQ(title(reg), "Registro - 3");
        onDialog("Modifica", [&](QDialog* dlg) {
            // Field 1 is BUONI (control 102); shown() trims the blanks so stod reads the number.
            editedVouchers = std::stod(shown(fields(dlg)[1]));
            click(dlg, "&Annulla");
        });
        click(reg, "&Modifica");
        click(reg, "&Chiudi");
    });
    registers::runRegister(table, spec);
    EXPECT_EQ(firstShown, 3);      // oldest first, customer 2 left out
    EXPECT_EQ(editedVouchers, 7);  // the new row is current
    // Three seeded rows plus the added one. rowsOf opens its own area, so the range does not limit
    // this count.
    EXPECT_EQ(rowsOf("ABBONAM", {"CLIENTE"}).size(), 4u);
}

// Extra toggles a view that keeps customers with a positive SCONTO. The count drops from 3 to 2
// while the view is set, and goes back to 3 once the view is cleared.
TEST_F(Registers, AViewRestrictsTheListUntilItIsCleared) {
    addRows("CLIENTI", {{{"CLIENTE", "Rossi"}, {"SCONTO", 10}},
                        {{"CLIENTE", "Bianchi"}},
                        {{"CLIENTE", "Verdi"}, {"SCONTO", 5}}});
    const registers::EntrySpec entry = customerEntry();
    RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    registers::RegisterSpec spec = customerRegister(table, entry);
    spec.title = [&] { return countTitle(table); };
    spec.extraButtons = {
        {.id = kExtraButton,
         .action =
             [&] {
                 if (table.hasView()) {
                     table.clearView();
                 } else {
                     // Rossi (10) and Verdi (5) pass; Bianchi, seeded without SCONTO, is left out,
                     // which is what turns the title to "Registro - 2".
                     table.setView([](engine::WorkArea& a) { return a.get("SCONTO").num() > 0; });
                 }
             },
         .needsRow = false}};
    // Collects title, first viewed name and title again, so one comparison checks the whole
    // sequence.
    std::vector<std::string> titles;
    onDialog("Registro - 3", [&](QDialog* reg) {
        click(reg, "&Extra");
        titles.push_back(title(reg));
        onDialog("Modifica", [&](QDialog* dlg) {
            titles.push_back(shown(fields(dlg)[0]));  // the first row of the view, in name order
            click(dlg, "&Annulla");
        });
        click(reg, "&Modifica");
        click(reg, "&Extra");
        titles.push_back(title(reg));
        click(reg, "&Chiudi");
    });
    registers::runRegister(table, spec);
    EXPECT_EQ(titles, (std::vector<std::string>{"Registro - 2", "Rossi", "Registro - 3"}));
}

// An action that throws Abandon must hide the register without the script's Chiudi. Once the
// RegisterTable's scope ends, no work area may remain open and the caller's selected area must be
// back.
TEST_F(Registers, AFailureInsideAnActionClosesTheRegisterAndItsTable) {
    addRows("CLIENTI", {{{"CLIENTE", "Rossi"}}});
    // Recorded before the register opens, to compare with the selected area once everything is
    // closed.
    const int caller = engine::WorkAreas::currentNumber();
    bool closedByTheFailure = false;
    {
        const registers::EntrySpec entry = customerEntry();
        RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
        registers::RegisterSpec spec = customerRegister(table, entry);
        spec.extraButtons = {{.id = kExtraButton, .action = [] { throw Abandon(); }}};
        onDialog("Registro", [&](QDialog* reg) {
            click(reg, "&Extra");
            // Read right after the click; the fallback Chiudi runs only when the dialog is still
            // up, so the test ends instead of waiting.
            closedByTheFailure = !reg->isVisible();
            if (reg->isVisible()) click(reg, "&Chiudi");
        });
        registers::runRegister(table, spec);
    }
    EXPECT_TRUE(closedByTheFailure);
    // Checked after the block, so the RegisterTable has been destroyed by then.
    EXPECT_EQ(engine::WorkAreas::openAreas(), std::vector<int>{});
    EXPECT_EQ(engine::WorkAreas::currentNumber(), caller);
}

}  // namespace
}  // namespace velt::test
