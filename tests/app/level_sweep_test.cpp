// The access levels over the whole program: at level 1 every item of the program is enabled; at
// any other level the administrator's items are greyed and the edits they guard do nothing,
// while everything else stays open. One walk through the program records what an operator finds
// enabled in each place; one table says which of those places belong to the administrator.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <map>

#include "app/main_window.h"
#include "customers/customers.h"
#include "registers/register_test_support.h"
#include "services/services.h"
#include "ui/bar.h"
#include "ui/bar_btnbmp.h"
#include "ui/menu.h"
#include "util/current_user.h"

namespace velt::test {
namespace {

using Seen = std::map<std::string, bool>;

// Builds a fresh main window at the current access level and records, under "menu <prompt>" and
// "bar <caption>" keys, whether each drop-down item and each bar button is enabled; separators are
// skipped, so they never enter the table.
void recordMainWindow(Seen& seen) {
    MainWindow main;
    // Items are evaluated only when their drop-down opens, so each submenu is popped up before its
    // items are read and hidden again afterwards.
    for (auto& drop : main.menu().aItems) {
        auto* qmenu = qobject_cast<QMenu*>(drop->oSubMenu->hMenu);
        qmenu->popup(QPoint(0, 0));  // dropping down evaluates the items
        for (auto& item : drop->oSubMenu->aItems) {
            if (item->IsSeparator()) continue;
            // The "menu " and "bar " prefixes keep places apart in one map even where a menu item
            // and a bar button share a caption's wording.
            seen["menu " + item->cPrompt] = item->IsEnabled();
            // A greyed item cannot be chosen (an enabled one would open its dialog here).
            if (!item->IsEnabled()) {
                EXPECT_FALSE(main.menu().Command(item->nId)) << item->cPrompt;
            }
        }
        qmenu->hide();
    }
    // Bar buttons are read directly with no drop-down step; of the three, only the machines button
    // is an administrator's place in the table.
    for (TBarBtnBmp* button : main.bar().aButtons)
        seen["bar " + button->cCaption] = button->isEnabled();
}

// Records the enabled state of each labelled push button of dlg under "<where> <label>"; a label
// that button() does not find is simply not recorded, and the test's presence check then reports
// that place as not reached.
void recordButtons(Seen& seen, const std::string& where, QDialog* dlg,
                   const std::vector<const char*>& labels) {
    for (const char* label : labels) {
        if (QPushButton* b = button(dlg, label)) seen[where + " " + label] = b->isEnabled();
    }
}

// The customer entry's fields in template order (the phototype is the drop-down list).
const char* const kCustomerFields[] = {
    "Cliente:",  "Indirizzo:", "Citt\xE0:", "C.A.P.:", "Provincia:", "Nato il:",
    "Telefono:", "Sconto:",    "Codice:",   "E-mail:", "Note:"};

// Pairs the entry's fields with kCustomerFields by position, so fields() must return them in
// template order; the size assertion returns early if a field is added or removed, leaving every
// customer place unrecorded.
void recordCustomerEntry(Seen& seen, const std::string& where, QDialog* entry) {
    const auto f = fields(entry);
    ASSERT_EQ(f.size(), std::size(kCustomerFields));
    for (std::size_t i = 0; i < f.size(); ++i)
        seen[where + " " + kCustomerFields[i]] = f[i]->isEnabled();
    // The Fototipo: place is the entry's combo box rather than one of fields(), so it is recorded
    // separately; findChild takes the first QComboBox under the entry.
    seen[where + " Fototipo:"] = entry->findChild<QComboBox*>()->isEnabled();
}

// Presses Enter on a register's list and answers whether an entry dialog opened (it is closed
// again at once).
bool enterOpensTheEntry(QDialog* reg) {
    // If Enter opens a modal entry, keyClick does not return until that dialog closes, so a 20 ms
    // timer firing inside the dialog's own event loop is what spots the entry and cancels it.
    bool opened = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QDialog* top = topDialog();
        // Only a top dialog other than the register and titled Modifica counts; any other dialog
        // leaves opened false.
        if (top && top != reg && top->windowTitle() == QStringLiteral("Modifica")) {
            opened = true;
            click(top, "&Annulla");
        }
    });
    watch.start();
    // The register's focus widget is taken as its list, so the list must hold focus when the
    // register opens.
    QWidget* list = reg->focusWidget();
    EXPECT_TRUE(list);
    if (list) QTest::keyClick(list, Qt::Key_Return);
    // The 100 ms wait lets the 20 ms watch fire several times, covering an entry that opens only
    // after the key press has returned.
    QTest::qWait(100);
    watch.stop();
    return opened;
}

// Each onDialog is set up before the click or call that opens its dialog, and the nested ones are
// set up inside the register's handler, so they act while the register is open; CLIENTI() at the
// end opens the register and drives the whole sequence.
void recordCustomers(Seen& seen) {
    onDialog("Clienti", [&](QDialog* reg) {
        recordButtons(seen, "customers", reg,
                      {"&Aggiungi", "&Modifica", "&Elimina", "&Stampa", "A&bbonamenti"});
        onDialog("Modifica", [&](QDialog* entry) {
            recordCustomerEntry(seen, "customer edit", entry);
            click(entry, "&Annulla");
        });
        click(reg, "&Modifica");
        onDialog("Aggiungi", [&](QDialog* entry) {
            recordCustomerEntry(seen, "customer new", entry);
            click(entry, "&Annulla");
        });
        click(reg, "&Aggiungi");
        // The subscriptions dialog's title carries the customer's name, so it matches only the
        // customer row the test adds.
        onDialog("Abbonamenti di ROSSI MARIO", [&](QDialog* subs) {
            recordButtons(seen, "subscriptions", subs,
                          {"&Aggiungi", "&Modifica", "&Elimina", "&Stampa"});
            seen["subscriptions Enter on a row"] = enterOpensTheEntry(subs);
            click(subs, "&Chiudi");
        });
        click(reg, "A&bbonamenti");
        click(reg, "&Chiudi");
    });
    CLIENTI();
}

// Same pattern for the services register: its title must match exactly, so the handler depends on
// the rows the test adds, and Enter is tried on the register itself.
void recordServices(Seen& seen) {
    onDialog("Prestazioni - 1 di 1", [&](QDialog* reg) {
        recordButtons(seen, "services", reg,
                      {"&Aggiungi", "&Modifica", "&Elimina", "&Ricerca", "&Stampa"});
        seen["services Enter on a row"] = enterOpensTheEntry(reg);
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
}

using LevelSweep = RegisterTest;

// For each level the walk is repeated with a fresh user and a fresh Seen, and every place must be
// enabled unless it is an administrator's place at a level other than 1; for example "customers
// &Elimina" must read true at level 1 and false at 2 and 9, while "customers &Aggiungi" reads true
// at all three.
TEST_F(LevelSweep, OnlyTheAdministratorsItemsFollowTheLevel) {
    struct Place {
        const char* where;
        bool administrator;  // enabled at level 1 only
    };
    // In the edit entry most fields are administrator's places, but E-mail and Note stay open; in
    // the new-customer entry every field stays open at any level.
    const Place places[] = {
        {"menu Prestazioni...", false},
        {"menu Clienti...", false},
        {"menu Macchine...", true},
        {"menu Tipi di prestazione...", true},
        {"menu Tipi di abbonamento...", true},
        {"menu Parametri...", true},
        {"menu Manutenzione archivi", false},
        {"menu Imposta stampante...", false},
        {"menu Salvataggio dati...", false},
        {"menu Ripristino dati...", true},
        {"menu Informazioni", false},
        {"bar Prestazioni", false},
        {"bar Clienti", false},
        {"bar Macchine", true},
        {"customers &Aggiungi", false},
        {"customers &Modifica", false},
        {"customers &Elimina", true},
        {"customers &Stampa", true},
        {"customers A&bbonamenti", false},
        {"customer edit Cliente:", true},
        {"customer edit Indirizzo:", true},
        {"customer edit Citt\xE0:", true},
        {"customer edit C.A.P.:", true},
        {"customer edit Provincia:", true},
        {"customer edit Nato il:", true},
        {"customer edit Telefono:", true},
        {"customer edit Fototipo:", true},
        {"customer edit Sconto:", true},
        {"customer edit Codice:", true},
        {"customer edit E-mail:", false},
        {"customer edit Note:", false},
        {"customer new Cliente:", false},
        {"customer new Indirizzo:", false},
        {"customer new Citt\xE0:", false},
        {"customer new C.A.P.:", false},
        {"customer new Provincia:", false},
        {"customer new Nato il:", false},
        {"customer new Telefono:", false},
        {"customer new Fototipo:", false},
        {"customer new Sconto:", false},
        {"customer new Codice:", false},
        {"customer new E-mail:", false},
        {"customer new Note:", false},
        {"subscriptions &Aggiungi", false},
        {"subscriptions &Modifica", true},
        {"subscriptions &Elimina", true},
        {"subscriptions &Stampa", true},
        {"subscriptions Enter on a row", true},
        {"services &Aggiungi", false},
        {"services &Modifica", true},
        {"services &Elimina", true},
        {"services &Ricerca", true},
        {"services &Stampa", false},
        {"services Enter on a row", true},
    };
    // One customer with one subscription, and one service, give the registers rows to act on for
    // the edit entry, the subscriptions dialog and the Enter presses.
    addRows("CLIENTI", {{{"CODICE", Value(std::string("         1"))},
                         {"CLIENTE", Value(std::string("ROSSI MARIO"))}}});
    // The subscription's CLIENTE holds the same space-padded code as the customer's CODICE, tying
    // the two rows together.
    addRows("ABBONAM", {{{"CLIENTE", Value(std::string("         1"))},
                         {"DATA", Value(Date::fromYmd(2026, 3, 1))},
                         {"TIPO", Value(std::string("DIECI"))},
                         {"BUONI", Value(10)},
                         {"RESIDUI", Value(10)},
                         {"PREZZO", Value(100)}}});
    addRows("PRESTAZI", {{{"DATA", Value(Date::fromYmd(2026, 3, 2))},
                          {"ORA", Value(std::string("10:00"))},
                          {"CLIENTE", Value(std::string("ROSSI MARIO"))}}});
    // Two levels other than 1 are tried, so the greying is checked for more than one
    // non-administrator level.
    for (int level : {1, 2, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        // The user is reset before ACS_LEVEL is set, so nothing from the previous level's pass
        // carries over.
        resetCurrentUser();
        currentUser().ACS_LEVEL = level;
        Seen seen;
        recordMainWindow(seen);
        recordCustomers(seen);
        recordServices(seen);
        for (const Place& p : places) {
            const auto found = seen.find(p.where);
            // A table place that the walk never reached stops this level's checks at once.
            ASSERT_NE(found, seen.end()) << p.where << " was not reached";
            EXPECT_EQ(found->second, !p.administrator || level == 1) << p.where;
        }
        // With the presence check above, this makes the walk and the table match one to one: an
        // extra recorded key makes seen larger than places.
        EXPECT_EQ(seen.size(), std::size(places)) << "a place of the walk is not in the table";
    }
    // Leaves the default user for tests that run afterwards.
    resetCurrentUser();
}

}  // namespace
}  // namespace velt::test
