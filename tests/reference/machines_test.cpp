/*
 * Drives the machines register through scripted dialogs and checks what reaches the MACCHINE
 * table. Each test registers its dialog handlers with onDialog before the click or call that opens
 * that dialog. It then runs MACCHINE() and reads the rows back with rowsOf or fieldOf, while
 * messages() lists the prompts shown along the way. Hours and minutes are tied: 500 hours propose
 * 30000 minutes, and maintenance on 400 hours restores 24000, both being the hours times 60.
 */
#include <gtest/gtest.h>

#include "reference/reference.h"
#include "registers/register_test_support.h"

namespace velt::test {
namespace {

using Machines = RegisterTest;

TEST_F(Machines, LeavingTheHoursProposesTheFullLampLife) {
    onDialog("Macchine", [&](QDialog* reg) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            auto f = fields(entry);
            typeInto(f[0], "sole 1");
            typeInto(f[1], "500");
            // Leaving the hours field fills the still empty minutes field with the hours times 60,
            // here 500 × 60 = 30000.
            leave(f[1]);
            EXPECT_EQ(shown(f[2]), "30000");
            click(entry, "&Conferma");
        });
        click(reg, "&Aggiungi");
        click(reg, "&Chiudi");
    });
    MACCHINE();
    const auto rows = rowsOf("MACCHINE", {"MACCHINA", "DURATA", "RESIDUI"});
    ASSERT_EQ(rows.size(), 1u);
    // The lower-case name typed is stored upper-cased and padded with trailing spaces to the
    // field's width.
    EXPECT_EQ(rows[0][0].text(), "SOLE 1              ");
    EXPECT_EQ(rows[0][1].num(), 500);
    EXPECT_EQ(rows[0][2].num(), 30000);
}

TEST_F(Machines, MinutesTypedFirstStay) {
    onDialog("Macchine", [&](QDialog* reg) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            auto f = fields(entry);
            typeInto(f[0], "SOLE 2");
            typeInto(f[2], "12000");
            typeInto(f[1], "500");
            // The minutes were typed before the hours, so leaving the hours field does not
            // overwrite them with the computed 30000.
            leave(f[1]);
            EXPECT_EQ(shown(f[2]), "12000");
            click(entry, "&Conferma");
        });
        click(reg, "&Aggiungi");
        click(reg, "&Chiudi");
    });
    MACCHINE();
    const auto rows = rowsOf("MACCHINE", {"RESIDUI"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].num(), 12000);
}

TEST_F(Machines, MinutesAboveTheLampLifeRefused) {
    onDialog("Macchine", [&](QDialog* reg) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            auto f = fields(entry);
            typeInto(f[0], "SOLE 3");
            typeInto(f[1], "500");
            // 30001 is one minute over 500 × 60, so the confirmation is refused, the dialog stays
            // open and focus goes back to the minutes field.
            typeInto(f[2], "30001");
            click(entry, "&Conferma");
            EXPECT_TRUE(entry->isVisible());
            EXPECT_TRUE(f[2]->hasFocus());
            click(entry, "&Annulla");  // changed: asked, the script answers yes
        });
        click(reg, "&Aggiungi");
        click(reg, "&Chiudi");
    });
    MACCHINE();
    EXPECT_EQ(messages(), (std::vector<std::string>{"Campo non valido.", "Annullo le modifiche?"}));
    EXPECT_TRUE(rowsOf("MACCHINE", {"MACCHINA"}).empty());
}

TEST_F(Machines, DuplicateNameInAnyCaseRefused) {
    addRows("MACCHINE", {{{"MACCHINA", "SOLE"}, {"DURATA", 100}, {"RESIDUI", 6000}}});
    onDialog("Macchine", [&](QDialog* reg) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            auto f = fields(entry);
            // Same name as the existing SOLE in another letter case: the save is refused with a
            // message and the entry dialog comes back, here cancelled.
            typeInto(f[0], "Sole");
            typeInto(f[1], "10");
            onDialog("Aggiungi", [&](QDialog* again) { click(again, "&Annulla"); });
            click(entry, "&Conferma");
        });
        click(reg, "&Aggiungi");
        click(reg, "&Chiudi");
    });
    MACCHINE();
    EXPECT_EQ(messages(), std::vector<std::string>{"Macchina gi\xE0 presente."});
    EXPECT_EQ(rowsOf("MACCHINE", {"MACCHINA"}).size(), 1u);
}

TEST_F(Machines, MaintenanceResetsTheBalanceUnderTheRowLock) {
    addRows("MACCHINE", {{{"MACCHINA", "SOLE"}, {"DURATA", 400}, {"RESIDUI", -35}}});
    onDialog("Macchine", [&](QDialog* reg) {
        click(reg, "Ma&nutenzione");
        click(reg, "&Chiudi");
    });
    MACCHINE();
    EXPECT_EQ(messages(), std::vector<std::string>{"Confermi la manutenzione?"});
    // The confirmed maintenance replaces the negative balance with the full life, 400 × 60 = 24000
    // minutes.
    EXPECT_EQ(fieldOf("MACCHINE", 1, "RESIDUI").num(), 24000);
}

TEST_F(Machines, MaintenanceAnsweredNoChangesNothing) {
    addRows("MACCHINE", {{{"MACCHINA", "SOLE"}, {"DURATA", 400}, {"RESIDUI", -35}}});
    // The scripted prompt answers no to the maintenance confirmation, so RESIDUI keeps its -35.
    seam_.answers = {button::kNo};
    onDialog("Macchine", [&](QDialog* reg) {
        click(reg, "Ma&nutenzione");
        click(reg, "&Chiudi");
    });
    MACCHINE();
    EXPECT_EQ(fieldOf("MACCHINE", 1, "RESIDUI").num(), -35);
}

TEST_F(Machines, EmptyListDisablesModifyDeleteAndMaintenance) {
    onDialog("Macchine", [&](QDialog* reg) {
        // With no rows only adding is offered; every action that needs a current row is disabled.
        EXPECT_TRUE(button(reg, "&Aggiungi")->isEnabled());
        EXPECT_FALSE(button(reg, "&Modifica")->isEnabled());
        EXPECT_FALSE(button(reg, "&Elimina")->isEnabled());
        EXPECT_FALSE(button(reg, "Ma&nutenzione")->isEnabled());
        click(reg, "&Chiudi");
    });
    MACCHINE();
}

}  // namespace
}  // namespace velt::test
