/*
 * Drives the service entry form through the real register dialog and checks what a confirm stores
 * and what it changes elsewhere. A read card code fills the customer's data, and choosing a type
 * proposes minutes and the discounted price. Confirming writes one PRESTAZI row, takes the minutes
 * from the chosen machine and, when ticked, vouchers from the subscription. Refused input, a
 * cancelled question or a clashing slot keeps or reopens the form and stores nothing. Each
 * dialog's script is registered with onDialog before the click that opens it, and messages() gives
 * the prompts shown, in order.
 */
#include <gtest/gtest.h>

#include "service_fixture.h"
#include "util/clock.h"

namespace velt::test {
namespace {

// Message shown when Conferma refuses a field; the focus then goes back to that field.
const std::string kInvalid = "Campo non valido.";

// Fills date and time of a new service.
void when(QDialog* entry, const char* date, const char* time) {
    auto f = fields(entry);
    // Date and time are typed as bare digits: 14032026 and 1030 are stored as 14/03/2026 and
    // 10:30.
    typeInto(f[kDate], date);
    typeInto(f[kTime], time);
}

// One new service through the register's "&Aggiungi", the form scripted by `fill`.
void addThroughRegister(const std::string& title, std::function<void(QDialog*)> fill) {
    // The register opens with its title counting the stored rows, runs one Aggiungi scripted by
    // fill and is closed, so PRESTAZIONI returns once both have run.
    onDialog(title, [=](QDialog* reg) {
        onDialog("Aggiungi", fill);
        click(reg, "&Aggiungi");
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
}

// As addThroughRegister, but the form opens on the current row through Modifica.
void changeThroughRegister(const std::string& title, std::function<void(QDialog*)> fill) {
    onDialog(title, [=](QDialog* reg) {
        onDialog("Modifica", fill);
        click(reg, "&Modifica");
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
}

TEST_F(ServiceTest, CodeFillsTheCustomerAndTheTypeProposesDiscountedPrice) {
    addThroughRegister("Prestazioni - 0 di 0", [](QDialog* entry) {
        when(entry, "14032026", "1030");
        readCode(entry, kRossiCode);
        auto f = fields(entry);
        // The code field is empty again after the read.
        EXPECT_EQ(shown(f[kCode]), "");
        EXPECT_EQ(shown(f[kCustomer]), "ROSSI MARIO");
        EXPECT_EQ(shown(f[kBirth]), "02/05/1980");
        EXPECT_EQ(shown(f[kPhototype]), "III");
        EXPECT_EQ(static_cast<QPlainTextEdit*>(f[kCustNotes])->toPlainText().toStdString(),
                  "Pelle chiara");
        // Birth date and photo type come from the customer and cannot be edited here.
        EXPECT_FALSE(f[kBirth]->isEnabled());
        EXPECT_FALSE(f[kPhototype]->isEnabled());
        choose(lists(entry)[kType], "LETTINO");
        EXPECT_EQ(shown(f[kMinutes]), "12");
        // 15.00 less Rossi's 10 % discount, shown with a decimal comma.
        EXPECT_EQ(shown(f[kPrice]), "13,50");
        choose(lists(entry)[kMachine], "SOLE 1");
        click(entry, "&Conferma");
    });
    EXPECT_TRUE(messages().empty());
    const auto rows = rowsOf("PRESTAZI", {"DATA", "ORA", "CLIENTE", "PRESTAZIO", "MACCHINA",
                                          "MINUTI", "PREZZO", "ABBONAM"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].date(), kDay);
    EXPECT_EQ(rows[0][1].text(), "10:30");
    EXPECT_EQ(rows[0][2].text(), fit("ROSSI MARIO", 40));
    EXPECT_EQ(rows[0][3].text(), fit("LETTINO", 12));
    EXPECT_EQ(rows[0][4].text(), fit("SOLE 1", 15));
    EXPECT_EQ(rows[0][5].num(), 12);
    EXPECT_EQ(rows[0][6].num(), 13.5);
    EXPECT_FALSE(rows[0][7].logical());
    // SOLE 1 had 1000 minutes; the 12 of LETTINO are taken.
    EXPECT_EQ(minutesLeft(0), 988);
    EXPECT_EQ(vouchersLeft(), 10);  // not paid by subscription
}

TEST_F(ServiceTest, NewServiceStartsOnTodayAndTheCurrentTime) {
    // 8*3600+5*60+59 seconds is 08:05:59; the form shows 08:05, so seconds are dropped, not
    // rounded up.
    clock::ScopedClock at(Date::fromYmd(2026, 7, 9), 8 * 3600 + 5 * 60 + 59);
    addThroughRegister("Prestazioni - 0 di 0", [](QDialog* entry) {
        auto f = fields(entry);
        EXPECT_EQ(shown(f[kDate]), "09/07/2026");
        EXPECT_EQ(shown(f[kTime]), "08:05");
        EXPECT_TRUE(checkBox(entry)->isEnabled());
        click(entry, "&Annulla");
    });
    EXPECT_TRUE(messages().empty());  // nothing changed: closes without asking
}

TEST_F(ServiceTest, PaidBySubscriptionTakesVouchers) {
    addThroughRegister("Prestazioni - 0 di 0", [](QDialog* entry) {
        readCode(entry, kRossiCode);
        choose(lists(entry)[kType], "LETTINO");
        choose(lists(entry)[kMachine], "SOLE 2");
        checkBox(entry)->click();
        click(entry, "&Conferma");
    });
    EXPECT_EQ(vouchersLeft(), 9);  // 13,50 / 10 = 1.35 vouchers: 8.65 stored 9
    // SOLE 2 had 500 minutes: 500 - 12 = 488.
    EXPECT_EQ(minutesLeft(1), 488);
}

TEST_F(ServiceTest, CodeMatchingNothingBlanksCustomerAndPrice) {
    addThroughRegister("Prestazioni - 0 di 0", [](QDialog* entry) {
        readCode(entry, kRossiCode);
        choose(lists(entry)[kType], "LETTINO");
        // No customer has this code, so the customer's data and the discounted price are cleared.
        readCode(entry, "1111111111111");
        auto f = fields(entry);
        EXPECT_EQ(shown(f[kCustomer]), "");
        // An empty date shows as its bare mask.
        EXPECT_EQ(shown(f[kBirth]), "/  /");
        EXPECT_EQ(shown(f[kPrice]), "");
        EXPECT_EQ(shown(f[kMinutes]), "12");  // the minutes stay
        click(entry, "&Annulla");
    });
    // The form was changed, so Annulla asks before discarding.
    EXPECT_EQ(messages(), std::vector<std::string>{"Annullo le modifiche?"});
    EXPECT_TRUE(rowsOf("PRESTAZI", {"CLIENTE"}).empty());
}

TEST_F(ServiceTest, DeleteInTheCustomerFieldThenConfirmIsRefused) {
    addThroughRegister("Prestazioni - 0 di 0", [](QDialog* entry) {
        readCode(entry, kRossiCode);
        choose(lists(entry)[kType], "LETTINO");
        auto f = fields(entry);
        f[kCustomer]->setFocus();
        // Delete empties the customer and, with it, the proposed price.
        QTest::keyClick(f[kCustomer], Qt::Key_Delete);
        EXPECT_EQ(shown(f[kCustomer]), "");
        EXPECT_EQ(shown(f[kPrice]), "");
        click(entry, "&Conferma");
        // Conferma refuses the empty customer: the form stays open with the focus on that field.
        EXPECT_TRUE(entry->isVisible());
        EXPECT_TRUE(f[kCustomer]->hasFocus());
        click(entry, "&Annulla");
    });
    EXPECT_EQ(messages(), (std::vector<std::string>{kInvalid, "Annullo le modifiche?"}));
    EXPECT_TRUE(rowsOf("PRESTAZI", {"CLIENTE"}).empty());
}

TEST_F(ServiceTest, ConfirmingAnUnchangedServiceKeepsMinutesAndVouchers) {
    // Bianchi's subscription is the second ABBONAM record, read back below as record 2.
    addRows("ABBONAM", {{{"CLIENTE", "         3"},
                         {"DATA", Date::fromYmd(2026, 2, 1)},
                         {"BUONI", 10},
                         {"RESIDUI", 8}}});
    // Stored directly, so no machine minutes and no vouchers were taken for it.
    addService(kDay, "10:30", "BIANCHI ANNA", "SOLE 1", 12, 20, true);
    changeThroughRegister("Prestazioni - 1 di 1", [](QDialog* entry) {
        // On a change the subscription box is disabled.
        EXPECT_FALSE(checkBox(entry)->isEnabled());
        click(entry, "&Conferma");
    });
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(fieldOf("ABBONAM", 2, "RESIDUI").num(), 8);
    // Confirming with nothing changed takes nothing from SOLE 1 or from the subscription.
    EXPECT_EQ(minutesLeft(0), 1000);
}

TEST_F(ServiceTest, ChangingTheMachineMovesTheMinutes) {
    addService(kDay, "10:30", "BIANCHI ANNA", "SOLE 1", 12, 15);
    changeThroughRegister("Prestazioni - 1 di 1", [](QDialog* entry) {
        choose(lists(entry)[kMachine], "SOLE 2");
        click(entry, "&Conferma");
    });
    // The 12 minutes go back to SOLE 1 and are taken from SOLE 2; SOLE 1 ends above its starting
    // 1000 because addService took none.
    EXPECT_EQ(minutesLeft(0), 1012);
    EXPECT_EQ(minutesLeft(1), 488);
    EXPECT_EQ(rowsOf("PRESTAZI", {"MACCHINA"})[0][0].text(), fit("SOLE 2", 15));
}

TEST_F(ServiceTest, VoucherQuestionAskedWithoutTheSubscriptionTicked) {
    addThroughRegister("Prestazioni - 0 di 0", [](QDialog* entry) {
        readCode(entry, kBianchiCode);  // no subscriptions
        choose(lists(entry)[kType], "DOCCIA SOLARE");
        choose(lists(entry)[kMachine], "SOLE 1");
        click(entry, "&Conferma");
    });
    // Bianchi has no subscription; confirming asks the vouchers question once.
    EXPECT_EQ(messages(), std::vector<std::string>{services::kVouchersShort});
    EXPECT_EQ(rowsOf("PRESTAZI", {"CLIENTE"}).size(), 1u);  // answered OK
}

TEST_F(ServiceTest, NoMachineWithMinutesAsksAndChargesNoMachine) {
    addThroughRegister("Prestazioni - 0 di 0", [](QDialog* entry) {
        readCode(entry, kRossiCode);
        choose(lists(entry)[kType], "LETTINO");
        click(entry, "&Conferma");
    });
    // No machine was chosen: the minutes question is asked and, once answered, the row is stored
    // with no machine's minutes changed.
    EXPECT_EQ(messages(), std::vector<std::string>{services::kMinutesShort});
    EXPECT_EQ(rowsOf("PRESTAZI", {"CLIENTE"}).size(), 1u);
    EXPECT_EQ(minutesLeft(0), 1000);
    EXPECT_EQ(minutesLeft(1), 500);
}

TEST_F(ServiceTest, MinutesQuestionCancelledReturnsToTheFormWithTheTypedValues) {
    // The next question is answered Cancel.
    seam_.answers = {button::kCancel};
    addThroughRegister("Prestazioni - 0 di 0", [](QDialog* entry) {
        readCode(entry, kRossiCode);
        choose(lists(entry)[kType], "LETTINO");
        // Registered before Conferma: after the Cancel, the form opens again as a new Aggiungi
        // dialog holding the typed values.
        onDialog("Aggiungi", [](QDialog* again) {
            EXPECT_EQ(shown(fields(again)[kCustomer]), "ROSSI MARIO");
            EXPECT_EQ(shown(fields(again)[kPrice]), "13,50");
            click(again, "&Annulla");  // unchanged since shown again: closes at once
        });
        click(entry, "&Conferma");
    });
    EXPECT_EQ(messages(), std::vector<std::string>{services::kMinutesShort});
    EXPECT_TRUE(rowsOf("PRESTAZI", {"CLIENTE"}).empty());
}

// One booking attempt against the two stored services: its time, its machine and whether it must
// be refused.
struct ClashCase {
    const char* name;
    const char* time;
    const char* machine;  // "" for none
    bool refused;
};

class MachineClash : public ServiceTest, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(MachineClash, SecondBookingOfTheSlot) {
    const ClashCase& c = GetParam();
    // Stored slots are 10:30 on SOLE 1 and 11:00 with no machine; a new service clashes only at
    // the same time on the same machine, and two services without a machine also clash.
    addService(kDay, "10:30", "BIANCHI ANNA", "SOLE 1", 12, 15);
    addService(kDay, "11:00", "BIANCHI ANNA", "", 0, 15);
    bool shownAgain = false;
    addThroughRegister("Prestazioni - 2 di 2", [&](QDialog* entry) {
        when(entry, "14032026", c.time);
        readCode(entry, kRossiCode);
        choose(lists(entry)[kType], "LETTINO");
        if (*c.machine) choose(lists(entry)[kMachine], c.machine);
        if (c.refused) {
            // A refused service reopens the form with the typed time, and that form is then
            // cancelled.
            onDialog("Aggiungi", [&](QDialog* again) {
                shownAgain = true;
                EXPECT_EQ(shown(fields(again)[kTime]), c.time);
                click(again, "&Annulla");
            });
        }
        click(entry, "&Conferma");
    });
    EXPECT_EQ(shownAgain, c.refused);
    const bool told = !messages().empty() && messages().back() == services::kMachineBusy;
    EXPECT_EQ(told, c.refused);
    // A refusal stores nothing; an accepted booking adds a third row.
    EXPECT_EQ(rowsOf("PRESTAZI", {"CLIENTE"}).size(), c.refused ? 2u : 3u);
    // Only an accepted booking on SOLE 1 takes its 12 minutes: 1000 - 12 = 988.
    EXPECT_EQ(minutesLeft(0), std::string(c.machine) == "SOLE 1" && !c.refused ? 988 : 1000);
}

INSTANTIATE_TEST_SUITE_P(Cases, MachineClash,
                         ::testing::Values(ClashCase{"SameMachineSameSlot", "10:30", "SOLE 1",
                                                     true},
                                           ClashCase{"OtherMachine", "10:30", "SOLE 2", false},
                                           ClashCase{"OtherTime", "10:45", "SOLE 1", false},
                                           ClashCase{"BothWithoutMachine", "11:00", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, ImpossibleTimeRefused) {
    addThroughRegister("Prestazioni - 0 di 0", [](QDialog* entry) {
        readCode(entry, kRossiCode);
        choose(lists(entry)[kType], "LETTINO");
        // 24:60 is not a valid time; Conferma refuses it and puts the focus on the time field.
        typeInto(fields(entry)[kTime], "2460");
        click(entry, "&Conferma");
        EXPECT_TRUE(fields(entry)[kTime]->hasFocus());
        click(entry, "&Annulla");
    });
    EXPECT_EQ(messages(), (std::vector<std::string>{kInvalid, "Annullo le modifiche?"}));
}

}  // namespace
}  // namespace velt::test
