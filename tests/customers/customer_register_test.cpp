/*
 * Drives the customer register through CLIENTI(): rows are put in the tables with addRows, then
 * onDialog handlers act on each dialog as it opens, and messages() and rowsOf() show what was said
 * and what was stored. Each handler is set up before the call or click that opens its dialog, and
 * an outer handler sets up its inner ones before the click that opens them. Customers are ordered
 * by name in the register, while rowsOf() returns rows in the order they were added. Subscriptions
 * point to a customer by its code, services by its name.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "customers/customers.h"
#include "customers/customers_fixture.h"
#include "ui/listsearch.h"

namespace velt::test {
namespace {

using Customers = CustomerTest;

// Codes are right-aligned in ten characters, "         1" being nine spaces and the digit, as the
// stored CODICE is read back.
const Row kRossi = customer("         1", "Rossi Mario");
const Row kBianchi = customer("         2", "Bianchi Anna");
const Row kVerdi = customer("         3", "Verdi Luca");

// Where the register opens for the name the caller gives.
TEST_F(Customers, OpensOnTheExactNameInAnyCaseElseOnTheLast) {
    addRows("CLIENTI", {kRossi, kBianchi, kVerdi});
    // In name order the three rows run Bianchi, Rossi, Verdi, so the first is Bianchi Anna and the
    // last Verdi Luca; each case is a separate call to CLIENTI on the same rows.
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"", "Bianchi Anna"},            // no name: the first in name order
        {"ROSSI MARIO", "Rossi Mario"},  // other letter case
        {"rossi mario", "Rossi Mario"},
        {"Rossi", "Verdi Luca"},       // only a beginning: the last
        {"Neri Paolo", "Verdi Luca"},  // nobody: the last
        {"Rossi Mario                                  x", "Verdi Luca"},  // longer than a name
    };
    // The handler is set up again for each case, reads the current row once the register shows,
    // and closes it.
    for (const auto& c : cases) {
        std::string seen;
        onDialog("Clienti", [&](QDialog* reg) {
            seen = currentName();
            click(reg, "&Chiudi");
        });
        CLIENTI(c.given);
        EXPECT_EQ(seen, c.expected) << "opened with '" << c.given << "'";
    }
}

// The new code is one more than the last: Rossi has 1, so the new customer gets "         2".
TEST_F(Customers, AddsACustomerWithEveryFieldAndTheNextCode) {
    addRows("CLIENTI", {kRossi});
    onDialog("Clienti", [&](QDialog* reg) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            auto f = fields(entry);
            typeInto(f[0], "Gialli Carla");
            typeInto(f[1], "Via Roma 1");
            typeInto(f[2], "Torino");
            // Only the digits of "1a0b123" are kept, 1 0 1 2 3, giving the "10123" read back from
            // CAP.
            typeInto(f[3], "1a0b123");  // digits only
            typeInto(f[4], "to");       // upper-cased
            // Typed as day, month and year: 05 03 1990 is stored as 5 March 1990.
            typeInto(f[5], "05031990");
            typeInto(f[6], "011 123456");
            choose(comboOf(entry), "MEDIUM");
            typeInto(f[7], "15");
            // The letter is dropped and the stored value is padded: "80x12345" becomes "8012345"
            // followed by six spaces.
            typeInto(f[8], "80x12345");  // digits only
            typeInto(f[9], "carla@example.com");
            typeInto(f[10], "pelle chiara");
            click(entry, "&Conferma");
        });
        // After the entry is confirmed the register stands on the new customer, which is what
        // currentName() checks.
        click(reg, "&Aggiungi");
        EXPECT_EQ(currentName(), "Gialli Carla");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    EXPECT_TRUE(messages().empty());
    const auto rows =
        rowsOf("CLIENTI", {"CODICE", "CLIENTE", "INDIRIZZO", "CITTA", "CAP", "PROVINCIA", "NATOIL",
                           "TELEFONO", "FOTOTIPO", "SCONTO", "BARRE", "EMAIL", "NOTE"});
    // Rossi first, then the new customer, in the order they were stored.
    ASSERT_EQ(rows.size(), 2u);
    const auto& r = rows[1];
    EXPECT_EQ(r[0].text(), "         2");
    // CLIENTE is 40 characters wide: "Gialli Carla" has 12, so 28 spaces follow.
    EXPECT_EQ(r[1].text(), std::string("Gialli Carla").append(28, ' '));
    EXPECT_EQ(r[2].text().substr(0, 10), "Via Roma 1");
    EXPECT_EQ(r[3].text().substr(0, 7), "Torino ");
    EXPECT_EQ(r[4].text(), "10123");
    EXPECT_EQ(r[5].text(), "TO");
    EXPECT_EQ(r[6].date(), Date::fromYmd(1990, 3, 5));
    EXPECT_EQ(r[7].text().substr(0, 10), "011 123456");
    EXPECT_EQ(r[8].text(), "MEDIUM");
    EXPECT_EQ(r[9].num(), 15);
    EXPECT_EQ(r[10].text(), "8012345      ");
    EXPECT_EQ(r[11].text().substr(0, 17), "carla@example.com");
    EXPECT_EQ(r[12].text(), "pelle chiara");
}

// A name that is already there in any letter case is refused, also when only the case of the
// customer's own name changes; the form comes back with what was typed.
TEST_F(Customers, NameAlreadyPresentInAnyCaseRefused) {
    // The dialog title is the button's text without the '&'; the same form shows up when it comes
    // back after the refusal.
    const struct {
        const char* what;
        const char* button;
        const char* title;
        const char* typed;
    } cases[] = {
        {"new customer with another's name in other case", "&Aggiungi", "Aggiungi", "BIANCHI anna"},
        {"only the letter case of its own name changed", "&Modifica", "Modifica", "ROSSI MARIO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own with tables built afresh, and seam_.shown left over
        // from the earlier case is cleared before the rows are added.
        TempFolder own;  // fresh tables for each case
        ASSERT_TRUE(AGGIORNADATABASE());
        seam_.shown.clear();
        addRows("CLIENTI", {kRossi, kBianchi});
        std::string again;
        onDialog("Clienti", [&](QDialog* reg) {
            // The inner handler, with the same title, is set up before Conferma; it meets the form
            // shown again after the refusal, keeps the text of its first field and cancels.
            onDialog(c.title, [&](QDialog* entry) {
                typeInto(fields(entry)[0], c.typed);
                onDialog(c.title, [&](QDialog* shownAgain) {
                    again = shown(fields(shownAgain)[0]);
                    click(shownAgain, "&Annulla");
                });
                click(entry, "&Conferma");
            });
            // the register opens on Bianchi; Rossi is the one edited
            QTest::keyClick(reg->focusWidget(), Qt::Key_End);
            click(reg, c.button);
            click(reg, "&Chiudi");
        });
        CLIENTI();
        EXPECT_EQ(messages(), std::vector<std::string>{"Cliente gi\xE0 presente."});
        EXPECT_EQ(again, c.typed);
        const auto rows = rowsOf("CLIENTI", {"CLIENTE"});
        ASSERT_EQ(rows.size(), 2u);
        // Both rows are as they were, in the order added: the refused name changed nothing.
        EXPECT_EQ(rows[0][0].text().substr(0, 11), "Rossi Mario");
        EXPECT_EQ(rows[1][0].text().substr(0, 12), "Bianchi Anna");
    }
}

// An empty name is refused with "Campo non valido." and the form stays open; the new name is then
// accepted and the code stays "         1".
TEST_F(Customers, RenameKeepsTheCodeAndAnEmptyNameIsRefused) {
    addRows("CLIENTI", {kRossi});
    onDialog("Clienti", [&](QDialog* reg) {
        onDialog("Modifica", [&](QDialog* entry) {
            auto f = fields(entry);
            typeInto(f[0], "");
            QTest::keyClick(f[0], Qt::Key_Delete);
            click(entry, "&Conferma");
            EXPECT_TRUE(entry->isVisible());
            typeInto(f[0], "Rossi Mario Giuseppe");
            click(entry, "&Conferma");
        });
        click(reg, "&Modifica");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    EXPECT_EQ(messages(), std::vector<std::string>{"Campo non valido."});
    const auto rows = rowsOf("CLIENTI", {"CODICE", "CLIENTE"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].text(), "         1");
    // "Rossi Mario Giuseppe" is 20 characters; taking 21 also checks that padding follows, with
    // nothing else stored after the name.
    EXPECT_EQ(rows[0][1].text().substr(0, 21), "Rossi Mario Giuseppe ");
}

// 31 February does not exist, not even in 2000, when February had 29 days; the form stays open and
// is cancelled, so no row is stored.
TEST_F(Customers, ImpossibleDateOfBirthRefused) {
    onDialog("Clienti", [&](QDialog* reg) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            auto f = fields(entry);
            typeInto(f[0], "Neri Paolo");
            typeInto(f[5], "31022000");
            click(entry, "&Conferma");
            EXPECT_TRUE(entry->isVisible());
            click(entry, "&Annulla");
        });
        click(reg, "&Aggiungi");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().front(), "Data non valida.");
    EXPECT_TRUE(rowsOf("CLIENTI", {"CLIENTE"}).empty());
}

// The code follows the last row that has one, also when the last row has none.
TEST_F(Customers, NewCodeFollowsTheLastNonEmptyCode) {
    // The last row has an empty code, so the new code follows 7, the last one present, and is 8.
    addRows("CLIENTI", {customer("         7", "Rossi Mario"), customer("", "Senza Codice")});
    onDialog("Clienti", [&](QDialog* reg) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            typeInto(fields(entry)[0], "Nuovo Cliente");
            click(entry, "&Conferma");
        });
        click(reg, "&Aggiungi");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    const auto rows = rowsOf("CLIENTI", {"CODICE"});
    ASSERT_EQ(rows.size(), 3u);
    // The new row is the third one added.
    EXPECT_EQ(rows[2][0].text(), "         8");
}

// Below the administrator level an existing customer keeps everything but e-mail and notes;
// deleting and printing are off; a new customer is still entered whole.
TEST_F(Customers, BelowLevelOneOnlyEmailAndNotesOfAnExistingCustomer) {
    // Level 2 is below the administrator; the fixture's TearDown puts the current user back.
    addRows("CLIENTI", {kRossi});
    currentUser().ACS_LEVEL = 2;
    onDialog("Clienti", [&](QDialog* reg) {
        EXPECT_FALSE(button(reg, "&Elimina")->isEnabled());
        EXPECT_FALSE(button(reg, "&Stampa")->isEnabled());
        EXPECT_TRUE(button(reg, "&Modifica")->isEnabled());
        EXPECT_TRUE(button(reg, "A&bbonamenti")->isEnabled());
        onDialog("Modifica", [&](QDialog* entry) {
            auto f = fields(entry);
            // Fields 0 to 8 and the combo box are closed to an existing customer; only e-mail (9)
            // and notes (10) stay open.
            for (int i = 0; i <= 8; ++i) EXPECT_FALSE(f[i]->isEnabled()) << "field " << i;
            EXPECT_FALSE(comboOf(entry)->isEnabled());
            EXPECT_TRUE(f[9]->isEnabled());
            EXPECT_TRUE(f[10]->isEnabled());
            typeInto(f[9], "mario@example.com");
            click(entry, "&Conferma");
        });
        click(reg, "&Modifica");
        onDialog("Aggiungi", [&](QDialog* entry) {
            auto f = fields(entry);
            for (QWidget* w : f) EXPECT_TRUE(w->isEnabled());
            EXPECT_TRUE(comboOf(entry)->isEnabled());
            typeInto(f[0], "Neri Paolo");
            typeInto(f[7], "5");
            click(entry, "&Conferma");
        });
        click(reg, "&Aggiungi");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    const auto rows = rowsOf("CLIENTI", {"CLIENTE", "EMAIL", "SCONTO"});
    ASSERT_EQ(rows.size(), 2u);
    // Rossi got the e-mail; the new row is Neri, whose discount typed in field 7 is stored as
    // SCONTO 5.
    EXPECT_EQ(rows[0][1].text().substr(0, 17), "mario@example.com");
    EXPECT_EQ(rows[1][0].text().substr(0, 10), "Neri Paolo");
    EXPECT_EQ(rows[1][2].num(), 5);
}

// Deleting a customer deletes its three subscriptions and nothing else: another customer's
// subscription and the services that name the customer stay.
TEST_F(Customers, DeletingACustomerDeletesItsSubscriptionsAndLeavesItsServices) {
    // Three subscriptions of code 1 on different days and one of code 2; the service names Rossi
    // by name, not by code.
    addRows("CLIENTI", {kRossi, kBianchi});
    const Date day = Date::fromYmd(2024, 1, 15);
    addRows("ABBONAM", {{{"CLIENTE", "         1"}, {"DATA", day}, {"BUONI", 10}},
                        {{"CLIENTE", "         2"}, {"DATA", day}, {"BUONI", 5}},
                        {{"CLIENTE", "         1"}, {"DATA", day + 1}, {"BUONI", 10}},
                        {{"CLIENTE", "         1"}, {"DATA", day + 2}, {"BUONI", 10}}});
    addRows("PRESTAZI", {{{"CLIENTE", "Rossi Mario"}, {"DATA", day}}});
    onDialog("Clienti", [&](QDialog* reg) {
        // End moves to Rossi, the last in name order, which Elimina then deletes.
        QTest::keyClick(reg->focusWidget(), Qt::Key_End);
        EXPECT_EQ(currentName(), "Rossi Mario");
        click(reg, "&Elimina");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    // The confirmation is the only message shown.
    EXPECT_EQ(messages(), std::vector<std::string>{"Confermi la cancellazione?"});
    const auto customers = rowsOf("CLIENTI", {"CLIENTE"});
    ASSERT_EQ(customers.size(), 1u);
    EXPECT_EQ(customers[0][0].text().substr(0, 12), "Bianchi Anna");
    const auto packs = rowsOf("ABBONAM", {"CLIENTE", "BUONI"});
    ASSERT_EQ(packs.size(), 1u);
    // Only Bianchi's subscription remains; all three with code 1 are gone.
    EXPECT_EQ(packs[0][0].text(), "         2");
    const auto services = rowsOf("PRESTAZI", {"CLIENTE"});
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0][0].text().substr(0, 11), "Rossi Mario");
}

TEST_F(Customers, DeletionAnsweredNoKeepsEverything) {
    addRows("CLIENTI", {kRossi});
    addRows("ABBONAM", {{{"CLIENTE", "         1"}, {"BUONI", 10}}});
    // The deletion question is answered with Cancel, so neither the customer nor its subscription
    // goes.
    seam_.answers = {button::kCancel};
    onDialog("Clienti", [&](QDialog* reg) {
        click(reg, "&Elimina");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    EXPECT_EQ(rowsOf("CLIENTI", {"CLIENTE"}).size(), 1u);
    EXPECT_EQ(rowsOf("ABBONAM", {"CLIENTE"}).size(), 1u);
}

// When the subscriptions cannot be deleted the customer stays.
TEST_F(Customers, CustomerKeptWhenItsSubscriptionsCannotBeDeleted) {
    addRows("CLIENTI", {kRossi});
    addRows("ABBONAM", {{{"CLIENTE", "         1"}, {"BUONI", 10}}});
    // Failures of division by zero give 0; every other failure throws Abandon.
    setFailureHandler([](const Failure& f) -> Value {
        if (f.genCode == gen::kZeroDivision) return Value(0);
        throw Abandon();
    });
    // With the subscriptions index removed, deleting the subscriptions fails; the register is then
    // still shown on Rossi, and his row stays.
    std::filesystem::remove("ABBONAM.NTX");
    onDialog("Clienti", [&](QDialog* reg) {
        click(reg, "&Elimina");
        EXPECT_TRUE(reg->isVisible());
        EXPECT_EQ(currentName(), "Rossi Mario");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    EXPECT_EQ(rowsOf("CLIENTI", {"CLIENTE"}).size(), 1u);
}

// Typing in the list seeks the typed beginning of a name; a letter that finds nothing is
// dropped; Backspace takes the last letter back.
TEST_F(Customers, TypingInTheListSearchesByName) {
    // In name order: Berti, Bianchi, Rossi, Verdi.
    addRows("CLIENTI", {kRossi, kBianchi, kVerdi, customer("         4", "Berti Ugo")});
    onDialog("Clienti", [&](QDialog* reg) {
        QWidget* list = reg->focusWidget();
        // The search text is upper-cased: "b" gives B and the first B name, Berti; "i" gives BI
        // and Bianchi; "z" would make BIZ, which matches nobody, so it is dropped; Backspace goes
        // back to B, then to empty, and the row stays on Berti.
        const struct {
            const char* keys;
            const char* expected;
            const char* typed;
        } steps[] = {
            {"b", "Berti Ugo", "B"},     {"i", "Bianchi Anna", "BI"},
            {"z", "Bianchi Anna", "BI"},  // BIZ finds nothing: dropped
            {"\b", "Berti Ugo", "B"},    {"\b", "Berti Ugo", ""},
        };
        for (const auto& s : steps) {
            if (s.keys[0] == '\b') {
                QTest::keyClick(list, Qt::Key_Backspace);
            } else {
                type(list, s.keys);
            }
            // Lets the list handle the key before the current row and the search text are read.
            QApplication::processEvents();
            EXPECT_EQ(currentName(), s.expected) << "after " << s.typed;
            EXPECT_EQ(keySearchText(), s.typed);
        }
        click(reg, "&Chiudi");
    });
    CLIENTI();
}

}  // namespace
}  // namespace velt::test
