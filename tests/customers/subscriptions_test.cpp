/*
 * Drives the subscriptions dialog reached from the customer register, checking its two totals,
 * which buttons are enabled, the figures a pack type proposes and the values the entry dialog
 * refuses. Each test seeds the CLIENTI, TIPIABB and ABBONAM tables, then opens the customer
 * register with CLIENTI(). Nested onDialog handlers click through to the subscriptions and run the
 * test's script there. One test forks a second process that spends vouchers while an edit is open,
 * to check which residual the save keeps.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "customers/customers.h"
#include "customers/customers_fixture.h"
#include "services/accounting.h"

namespace velt::test {
namespace {

// The customer's code as it is stored, right-aligned in ten characters; the seeded customer and
// every pack row use it, so the subscriptions dialog finds them.
const char* const kCode = "         1";
const Date kJan15 = Date::fromYmd(2024, 1, 15);
const Date kFeb3 = Date::fromYmd(2024, 2, 3);

// A customer with a subscription register opened from the customer register.
class Subscriptions : public CustomerTest {
  protected:
    void SetUp() override {
        CustomerTest::SetUp();
        // The stored name carries leading spaces, while the dialog title waited for in
        // inSubscriptions has none.
        addRows("CLIENTI", {customer(kCode, "  Rossi Mario")});
        // Two pack types: DIECI gives 10 vouchers for 50 and CINQUE gives 5 for 27.5, the figures
        // the type choice proposes in the entry dialog.
        addRows("TIPIABB", {{{"TIPO", "DIECI"}, {"BUONI", 10}, {"PREZZO", 50}},
                            {{"TIPO", "CINQUE"}, {"BUONI", 5}, {"PREZZO", 27.5}}});
    }
    // Opens the subscriptions of the customer and runs `script` in them.
    void inSubscriptions(const std::function<void(QDialog*)>& script) {
        // Each handler is armed before the click that shows its dialog. The register handler
        // clicks A&bbonamenti, which brings up the subscriptions dialog the inner handler waits
        // for, and CLIENTI() at the end opens the register and starts the chain.
        onDialog("Clienti", [&](QDialog* reg) {
            onDialog("Abbonamenti di Rossi Mario", [&](QDialog* subs) {
                script(subs);
                // The dialog is closed here after the script, so a script never closes it itself.
                click(subs, "&Chiudi");
            });
            click(reg, "A&bbonamenti");
            click(reg, "&Chiudi");
        });
        CLIENTI();
    }
    // Builds an ABBONAM row for the test customer, where vouchers is the number bought and left is
    // the residual still to spend.
    static Row pack(Date day, const char* type, int vouchers, int left, double price) {
        return {{"CLIENTE", Value(std::string(kCode))},
                {"DATA", day},
                {"TIPO", Value(std::string(type))},
                {"BUONI", vouchers},
                {"RESIDUI", left},
                {"PREZZO", price}};
    }
    // The dialog's first two text widgets, the voucher total and the price total, in the dialog's
    // own formatting with a decimal comma.
    static std::pair<std::string, std::string> totals(QDialog* subs) {
        return {textOf(subs, 0), textOf(subs, 1)};
    }
};

TEST_F(Subscriptions, NoSubscriptionsOnlyAdding) {
    inSubscriptions([&](QDialog* subs) {
        // With no packs both totals are zero, and with no row only adding is enabled.
        EXPECT_EQ(totals(subs), std::make_pair(std::string("0"), std::string("0,00")));
        EXPECT_TRUE(button(subs, "&Aggiungi")->isEnabled());
        EXPECT_FALSE(button(subs, "&Modifica")->isEnabled());
        EXPECT_FALSE(button(subs, "&Elimina")->isEnabled());
        EXPECT_FALSE(button(subs, "&Stampa")->isEnabled());
    });
}

// The totals after opening, adding and deleting; the rows oldest first whatever the order sold.
TEST_F(Subscriptions, TotalsFollowAddAndDeleteAndRowsComeOldestFirst) {
    addRows("ABBONAM", {pack(kFeb3, "DIECI", 10, 10, 50)});
    // A pack of another customer, code 2, whose 99 vouchers and price 999 must stay out of these
    // totals.
    addRows("ABBONAM", {{{"CLIENTE", "         2"}, {"BUONI", 99}, {"PREZZO", 999}}});
    inSubscriptions([&](QDialog* subs) {
        // Only the customer's own pack counts: 10 vouchers and 50,00.
        EXPECT_EQ(totals(subs), std::make_pair(std::string("10"), std::string("50,00")));
        onDialog("Aggiungi", [&](QDialog* entry) {
            auto f = fields(entry);
            // The date is typed as day, month, year: 15 January 2024, older than the stored pack
            // of 3 February.
            typeInto(f[0], "15012024");
            choose(comboOf(entry), "CINQUE");
            click(entry, "&Conferma");
        });
        click(subs, "&Aggiungi");
        // CINQUE adds 5 vouchers and 27,50: 10 + 5 = 15 and 50 + 27,50 = 77,50.
        EXPECT_EQ(totals(subs), std::make_pair(std::string("15"), std::string("77,50")));
        // After saving, the added row is the current one in the work area.
        EXPECT_EQ(engine::WorkAreas::current().get("DATA").date(), kJan15);
        // Home goes to the first listed row, which is the January pack although it was sold
        // second. Elimina then removes that row.
        QTest::keyClick(subs->focusWidget(), Qt::Key_Home);
        EXPECT_EQ(engine::WorkAreas::current().get("TIPO").text().substr(0, 6), "CINQUE");
        click(subs, "&Elimina");
        EXPECT_EQ(totals(subs), std::make_pair(std::string("10"), std::string("50,00")));
    });
    // On disk the deleted CINQUE row no longer shows, and the two rows left are the DIECI pack and
    // the other customer's.
    const auto rows = rowsOf("ABBONAM", {"CLIENTE", "TIPO"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].text().substr(0, 5), "DIECI");
}

TEST_F(Subscriptions, TotalsShowThousands) {
    // Thirty packs of 500 vouchers at 999,99: 30 × 500 = 15.000 and 30 × 999,99 = 29.999,70, with
    // a dot for thousands.
    addRows("ABBONAM", std::vector<Row>(30, pack(kJan15, "GRANDE", 500, 500, 999.99)));
    inSubscriptions([&](QDialog* subs) {
        EXPECT_EQ(totals(subs), std::make_pair(std::string("15.000"), std::string("29.999,70")));
    });
}

TEST_F(Subscriptions, TypeProposesVouchersLeftAndPriceAndLeftAboveBoughtIsRefused) {
    inSubscriptions([&](QDialog* subs) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            auto f = fields(entry);
            // A new pack proposes today's date, and choosing DIECI fills vouchers, residual and
            // price from TIPIABB.
            EXPECT_EQ(shown(f[0]), Date::today().toString());
            choose(comboOf(entry), "DIECI");
            EXPECT_EQ(shown(f[1]), "10");
            EXPECT_EQ(shown(f[2]), "10");
            EXPECT_EQ(shown(f[3]), "50,00");
            // A residual of 11, above the 10 bought, is refused with a message. The dialog stays
            // open and focus goes back to the residual.
            typeInto(f[2], "11");
            click(entry, "&Conferma");
            EXPECT_TRUE(entry->isVisible());
            EXPECT_TRUE(f[2]->hasFocus());
            choose(comboOf(entry), "");  // the empty entry zeroes all three
            EXPECT_EQ(shown(f[1]), "");
            EXPECT_EQ(shown(f[2]), "0");  // the field being edited shows its 0
            EXPECT_EQ(shown(f[3]), "");
            click(entry, "&Annulla");
        });
        click(subs, "&Aggiungi");
    });
    // The refusal message is followed by the question Annulla asks before leaving, and nothing was
    // stored.
    EXPECT_EQ(messages(), (std::vector<std::string>{"Campo non valido.", "Annullo le modifiche?"}));
    EXPECT_TRUE(rowsOf("ABBONAM", {"CLIENTE"}).empty());
}

// Each required value refused in turn with the others right.
TEST_F(Subscriptions, RequiredValuesRefused) {
    // Entry field indexes: 0 date, 1 vouchers, 3 price. A zero counts as missing for the two
    // numbers.
    const struct {
        const char* what;
        int field;
        const char* typed;
    } cases[] = {
        {"no date", 0, ""},
        {"no vouchers", 1, "0"},
        {"no price", 3, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages are cleared so each case sees only its own first message.
        seam_.shown.clear();
        inSubscriptions([&](QDialog* subs) {
            onDialog("Aggiungi", [&](QDialog* entry) {
                auto f = fields(entry);
                choose(comboOf(entry), "DIECI");
                typeInto(f[c.field], c.typed);
                // For the date, the Delete key empties the field after the empty typing.
                if (c.field == 0) QTest::keyClick(f[0], Qt::Key_Delete);
                click(entry, "&Conferma");
                EXPECT_TRUE(entry->isVisible());
                click(entry, "&Annulla");
            });
            click(subs, "&Aggiungi");
        });
        ASSERT_FALSE(messages().empty());
        EXPECT_EQ(messages().front(), "Campo non valido.");
    }
    // and no type at all
    seam_.shown.clear();
    inSubscriptions([&](QDialog* subs) {
        onDialog("Aggiungi", [&](QDialog* entry) {
            // With no type chosen, vouchers typed by hand are still refused.
            typeInto(fields(entry)[1], "3");
            click(entry, "&Conferma");
            EXPECT_TRUE(entry->isVisible());
            click(entry, "&Annulla");
        });
        click(subs, "&Aggiungi");
    });
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().front(), "Campo non valido.");
    EXPECT_TRUE(rowsOf("ABBONAM", {"CLIENTE"}).empty());
}

TEST_F(Subscriptions, AnotherTypeWhileEditingAHalfSpentPackResetsTheResidual) {
    // Ten vouchers bought, four left.
    addRows("ABBONAM", {pack(kJan15, "DIECI", 10, 4, 50)});
    inSubscriptions([&](QDialog* subs) {
        onDialog("Modifica", [&](QDialog* entry) {
            auto f = fields(entry);
            EXPECT_EQ(shown(f[2]), "4");
            // Choosing another type proposes its full figures, residual included, so the 4 left
            // becomes 5.
            choose(comboOf(entry), "CINQUE");
            EXPECT_EQ(shown(f[1]), "5");
            EXPECT_EQ(shown(f[2]), "5");
            EXPECT_EQ(shown(f[3]), "27,50");
            click(entry, "&Conferma");
        });
        click(subs, "&Modifica");
    });
    const auto rows = rowsOf("ABBONAM", {"TIPO", "BUONI", "RESIDUI", "PREZZO"});
    ASSERT_EQ(rows.size(), 1u);
    // TIPO is stored padded, so the prefix with a trailing space checks the stored text.
    EXPECT_EQ(rows[0][0].text().substr(0, 7), "CINQUE ");
    EXPECT_EQ(rows[0][1].num(), 5);
    EXPECT_EQ(rows[0][2].num(), 5);
    EXPECT_EQ(rows[0][3].num(), 27.5);
}

TEST_F(Subscriptions, BelowLevelOneOnlyAdding) {
    addRows("ABBONAM", {pack(kJan15, "DIECI", 10, 10, 50)});
    // With an access level of 2 for the signed-in user, only Aggiungi stays enabled.
    currentUser().ACS_LEVEL = 2;
    inSubscriptions([&](QDialog* subs) {
        EXPECT_TRUE(button(subs, "&Aggiungi")->isEnabled());
        EXPECT_FALSE(button(subs, "&Modifica")->isEnabled());
        EXPECT_FALSE(button(subs, "&Elimina")->isEnabled());
        EXPECT_FALSE(button(subs, "&Stampa")->isEnabled());
        QWidget* list = subs->focusWidget();
        // A double click and Return on the list are tried too, and neither opens an entry dialog.
        QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
        QTest::keyClick(list, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(topDialog(), subs);  // no entry dialog opened
    });
}

// While the dialog is open another station spends 3 vouchers of the pack. Saving with neither
// the residual nor the type touched keeps the residual now on disk; a residual typed by the
// operator holds.
TEST_F(Subscriptions, EditKeepsVouchersSpentMeanwhileByAnotherStation) {
    const struct {
        const char* what;
        const char* residualTyped;  // nullptr: left as shown
        int expected;
    } cases[] = {
        {"only the notes changed", nullptr, 5},
        {"the residual typed", "7", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh folder and database, because the first case's save changes
        // the pack on disk.
        TempFolder own;
        ASSERT_TRUE(AGGIORNADATABASE());
        // With a voucher value of 10, the -30 passed to AGGABB spends three vouchers, taking the
        // residual from 8 to 5.
        writeVoucherValue("10");
        addRows("CLIENTI", {customer(kCode, "Rossi Mario")});
        const auto packs = addRows("ABBONAM", {pack(kJan15, "DIECI", 10, 8, 50)});
        onDialog("Clienti", [&](QDialog* reg) {
            onDialog("Abbonamenti di Rossi Mario", [&](QDialog* subs) {
                onDialog("Modifica", [&](QDialog* entry) {
                    auto f = fields(entry);
                    EXPECT_EQ(shown(f[2]), "8");
                    // The other station is a forked process that writes while the Modifica dialog
                    // still shows 8. The parent waits for it before saving.
                    const pid_t station = fork();
                    if (station == 0) {
                        try {
                            AGGABB("Rossi Mario", -30);  // three vouchers
                        } catch (...) {
                            _exit(1);
                        }
                        _exit(0);
                    }
                    int status = 0;
                    waitpid(station, &status, 0);
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                    EXPECT_EQ(fieldOf("ABBONAM", packs[0], "RESIDUI").num(), 5);
                    // Only the second case types a residual; both cases change the notes so the
                    // save writes the row.
                    if (c.residualTyped) typeInto(f[2], c.residualTyped);
                    typeInto(f[4], "rinnovo");
                    click(entry, "&Conferma");
                });
                click(subs, "&Modifica");
                click(subs, "&Chiudi");
            });
            click(reg, "A&bbonamenti");
            click(reg, "&Chiudi");
        });
        CLIENTI();
        // With the residual untouched, the save keeps the 5 now on disk rather than the 8 shown.
        // With a typed residual, the 7 holds.
        EXPECT_EQ(fieldOf("ABBONAM", packs[0], "RESIDUI").num(), c.expected);
        EXPECT_EQ(fieldOf("ABBONAM", packs[0], "NOTE").text(), "rinnovo");
    }
}

}  // namespace
}  // namespace velt::test
