/*
 * Drives the services register's search dialog through its UI and reads what is left from the
 * register's window title, "Prestazioni - N di 8". Each test gives onDialog a handler for the
 * register and then calls PRESTAZIONI(), so the handler runs while the register is shown and must
 * close it. Inside the handler, search() queues a handler for the "Ricerca" dialog and then clicks
 * the button. A second part calls services::searchServices directly on a RegisterTable over a
 * longer table with a deleted row, checking the rows found, their order and the shown and total
 * counts.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>

#include "print/preview.h"
#include "print/print_test_support.h"
#include "print/printer.h"
#include "service_fixture.h"
#include "ui/browse.h"
#include "ui/dbcombo.h"

namespace velt::test {
namespace {

// Search fields in template order (edit fields).
enum SearchField { kFrom, kTo, kSearchCode, kSearchCustomer, kSearchNotes };

// Eight services from February to April; notes, customers, types and machines vary.
class ServiceSearch : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        const Date feb28 = Date::fromYmd(2026, 2, 28), mar1 = Date::fromYmd(2026, 3, 1);
        const Date mar31 = Date::fromYmd(2026, 3, 31), apr1 = Date::fromYmd(2026, 4, 1);
        // The sixth argument is the price: the four March services cost 15 + 10 + 10 + 15 = 50,
        // the printed total below, and all eight together cost 110.
        addService(feb28, "18:00", "ROSSI MARIO", "SOLE 1", 12, 15, false, "Prima ABBRONZATURA");
        addService(mar1, "09:00", "ROSSI MARIOLINA", "SOLE 2", 12, 15, false, "niente");
        // kDay lies inside March, as the March searches count it and the printed list shows
        // 14/03/2026 for it.
        addService(kDay, "10:00", "BIANCHI ANNA", "SOLE 1", 8, 10, false, "", "DOCCIA SOLARE");
        // This service has no machine, and its matching word comes after a CR LF, so a notes
        // search must look past the first line.
        addService(kDay, "11:00", "ROSSI MARIO", "", 8, 10, false,
                   "seconda seduta;\r\nabbronzatura ok", "DOCCIA SOLARE");
        addService(mar31, "20:00", "BIANCHI ANNA", "SOLE 2", 12, 15, false, "Abbronzatura");
        addService(apr1, "08:00", "ROSSI MARIO", "SOLE 1", 12, 15);
        addService(apr1, "09:00", "ROSSI MARIOLINA", "SOLE 1", 12, 15);
        // TypeInAnyCase expects six of eight, all but the two DOCCIA SOLARE services, so this
        // lower-case "lettino" must match a search for LETTINO.
        addService(Date::fromYmd(2026, 4, 2), "09:00", "ROSSI MARIOLINA", "SOLE 1", 12, 15, false,
                   "", "lettino");
    }
};

// Opens the search from the register and runs `fill` in it (which ends the dialog).
void search(QDialog* reg, std::function<void(QDialog*)> fill) {
    // The handler is registered before the click, because the click opens the modal dialog and the
    // handler must already be waiting for it.
    onDialog("Ricerca", std::move(fill));
    click(reg, "&Ricerca");
}

std::string titleOf(QDialog* reg) {
    return reg->windowTitle().toStdString();
}

// Picks a customer in the search's picker: F4, the name typed, Enter.
void pickCustomer(QDialog* dlg, const char* name) {
    // The picker opens on F4, so a 10 ms timer polls for its list and types into it once it
    // exists. The timer stops and deletes itself on the first hit, so the name is typed only once.
    QWidget* field = fields(dlg)[kSearchCustomer];
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        TWBrowse* list = openPickerList();
        if (!list) return;
        poll->stop();
        poll->deleteLater();
        // ExactCustomerNotALongerName expects this to give ROSSI MARIO's three services and none
        // of ROSSI MARIOLINA's, whose name starts with the same text.
        QTest::keyClicks(list->hWnd.data(), name);
        QTest::keyClick(list->hWnd.data(), Qt::Key_Return);
    });
    poll->start(10);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F4);
    QApplication::processEvents();
}

// One parametrised case: the fields it fills in the search dialog and the title the register must
// show after confirming.
struct SearchCase {
    const char* name;
    std::function<void(QDialog*)> fill;
    const char* title;  // after the search
};

class Criteria : public ServiceSearch, public ::testing::WithParamInterface<SearchCase> {};

// Every case ends with "&Tutte", so the second title must be 8 of 8 whatever the first search
// found. The button checks tie Modifica and Elimina being enabled to whether any row is left.
TEST_P(Criteria, ShowOnlyTheMatchingServices) {
    const SearchCase& c = GetParam();
    std::string after, all;
    onDialog("Prestazioni - 8 di 8", [&](QDialog* reg) {
        search(reg, [&](QDialog* dlg) {
            c.fill(dlg);
            click(dlg, "&Conferma");
        });
        after = titleOf(reg);
        // An empty list has no service to change or delete.
        const bool none = after.starts_with("Prestazioni - 0 ");
        EXPECT_EQ(button(reg, "&Modifica")->isEnabled(), !none);
        EXPECT_EQ(button(reg, "&Elimina")->isEnabled(), !none);
        // "&Tutte" shows every service again, whatever the search narrowed.
        search(reg, [](QDialog* d) { click(d, "&Tutte"); });
        all = titleOf(reg);
        click(reg, "&Chiudi");
    });
    // Runs the register, which the handler above drives and closes, so the titles are compared
    // only after it returns.
    PRESTAZIONI();
    EXPECT_EQ(after, c.title);
    EXPECT_EQ(all, "Prestazioni - 8 di 8");
}

// Each title is traced from the eight services. Notes "abbronzatura" finds 28 February, kDay 11:00
// and 31 March, in any case and after a line break too. ROSSI MARIO has three services, the
// BIANCHI card code finds her two, and from 1 April there are three. LETTINO matches all but the
// two DOCCIA SOLARE services.
INSTANTIATE_TEST_SUITE_P(
    Cases, Criteria,
    ::testing::Values(
        SearchCase{"MarchWithBothEnds",
                   [](QDialog* d) {
                       // This keeps 1 March 09:00, the two kDay services and 31 March 20:00. 28
                       // February and April stay out, so both ends are inclusive.
                       typeInto(fields(d)[kFrom], "01032026");
                       typeInto(fields(d)[kTo], "31032026");
                   },
                   "Prestazioni - 4 di 8"},
        SearchCase{"FromDateOnly", [](QDialog* d) { typeInto(fields(d)[kFrom], "01042026"); },
                   "Prestazioni - 3 di 8"},
        SearchCase{"NotesInAnyCaseAnywhere",
                   [](QDialog* d) { typeInto(fields(d)[kSearchNotes], "abbronzatura"); },
                   "Prestazioni - 3 di 8"},
        SearchCase{"ExactCustomerNotALongerName",
                   [](QDialog* d) { pickCustomer(d, "ROSSI MARIO"); }, "Prestazioni - 3 di 8"},
        SearchCase{"CardCodeOfTheCustomer",
                   [](QDialog* d) { typeInto(fields(d)[kSearchCode], kBianchiCode.c_str()); },
                   "Prestazioni - 2 di 8"},
        SearchCase{"TypeInAnyCase", [](QDialog* d) { choose(lists(d)[0], "LETTINO"); },
                   "Prestazioni - 6 di 8"},
        SearchCase{"MachineAndMonth",
                   [](QDialog* d) {
                       // SOLE 1 in April gives the three services of 1 and 2 April. The earlier
                       // SOLE 1 services, on 28 February and kDay, fall outside the month, so both
                       // criteria apply together.
                       choose(lists(d)[1], "SOLE 1");
                       typeInto(fields(d)[kFrom], "01042026");
                       typeInto(fields(d)[kTo], "30042026");
                   },
                   "Prestazioni - 3 di 8"},
        SearchCase{"NothingMatches",
                   [](QDialog* d) { typeInto(fields(d)[kSearchNotes], "mai scritto"); },
                   "Prestazioni - 0 di 8"}),
    [](const auto& info) { return std::string(info.param.name); });

// A confirmed empty search leaves the earlier narrowing in place, and so does Annulla. Only Tutte
// brings back all eight, and no message is raised along the way.
TEST_F(ServiceSearch, EmptySearchKeepsTheEarlierOneAndTutteShowsAll) {
    std::vector<std::string> titles;
    onDialog("Prestazioni - 8 di 8", [&](QDialog* reg) {
        search(reg, [](QDialog* d) {
            // Upper case here still finds the three mixed-case notes.
            typeInto(fields(d)[kSearchNotes], "ABBRONZATURA");
            click(d, "&Conferma");
        });
        titles.push_back(titleOf(reg));
        search(reg, [](QDialog* d) {
            EXPECT_EQ(shown(fields(d)[kSearchNotes]), "");  // a new search starts empty
            click(d, "&Conferma");
        });
        titles.push_back(titleOf(reg));
        search(reg, [](QDialog* d) { click(d, "&Annulla"); });
        titles.push_back(titleOf(reg));
        search(reg, [](QDialog* d) { click(d, "&Tutte"); });
        titles.push_back(titleOf(reg));
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
    EXPECT_EQ(titles, (std::vector<std::string>{"Prestazioni - 3 di 8", "Prestazioni - 3 di 8",
                                                "Prestazioni - 3 di 8", "Prestazioni - 8 di 8"}));
    EXPECT_TRUE(messages().empty());
}

// 31 February is refused with "Data non valida." and the focus goes back to the From field. The
// dialog stays open, so the corrected date is typed into the same one. From 1 March leaves seven
// services, with only 28 February out.
TEST_F(ServiceSearch, ImpossibleDateRefusedAndTheWaitBoxShown) {
    onDialog("Prestazioni - 8 di 8", [&](QDialog* reg) {
        search(reg, [](QDialog* d) {
            typeInto(fields(d)[kFrom], "31022026");
            click(d, "&Conferma");
            EXPECT_TRUE(fields(d)[kFrom]->hasFocus());
            typeInto(fields(d)[kFrom], "01032026");
            click(d, "&Conferma");
        });
        EXPECT_EQ(titleOf(reg), "Prestazioni - 7 di 8");
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
    EXPECT_EQ(messages(), std::vector<std::string>{"Data non valida."});
    bool waited = false;
    // seam_ records what the prompt showed; the wait box must have appeared with this text during
    // the search.
    for (const auto& s : seam_.shown) {
        if (s.what == "wait" && s.text == "Elaborazione in corso...") waited = true;
    }
    EXPECT_TRUE(waited);
}

// "niente" alone finds only 1 March. The SOLE 2 search that follows finds 1 March and 31 March,
// two rows, so it ran over all eight services rather than within the single earlier result.
TEST_F(ServiceSearch, ASearchReplacesTheEarlierOne) {
    std::string after;
    onDialog("Prestazioni - 8 di 8", [&](QDialog* reg) {
        search(reg, [](QDialog* d) {
            typeInto(fields(d)[kSearchNotes], "niente");
            click(d, "&Conferma");
        });
        search(reg, [](QDialog* d) {
            choose(lists(d)[1], "SOLE 2");
            click(d, "&Conferma");
        });
        after = titleOf(reg);
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
    EXPECT_EQ(after, "Prestazioni - 2 di 8");
}

// The printed list of a search holds only the services found, and its total is their sum.
TEST_F(ServiceSearch, ThePrintedListOfASearchHoldsOnlyItsServicesAndTheirTotal) {
    // Prints to the PDF printer, so the preview can be saved as a PDF and its text read back.
    setPrinterChoice(kPdfPrinterName);
    const auto pdf = std::filesystem::current_path() / "prestazioni.pdf";
    bool saved = false;
    onDialog("Prestazioni - 8 di 8", [&](QDialog* reg) {
        search(reg, [](QDialog* d) {
            typeInto(fields(d)[kFrom], "01032026");
            typeInto(fields(d)[kTo], "31032026");
            click(d, "&Conferma");
        });
        // The preview appears during the print click, so a 10 ms timer polls for it, saves it to
        // the file and closes it from inside. It stops and deletes itself on the first hit.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (TPreview* p = TPreview::active()) {
                poll->stop();
                poll->deleteLater();
                saved = p->oDevice->SavePDF(pdf.string(), true);
                p->Close();
            }
        });
        poll->start(10);
        click(reg, "&Stampa");
        EXPECT_EQ(titleOf(reg), "Prestazioni - 4 di 8") << "the register is still open";
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
    // Temporary folders and the printer choice are cleaned up before the assertions, so a failing
    // ASSERT leaves neither behind.
    removeProcessTempFolders();
    resetPrinterChoice();
    ASSERT_TRUE(saved);
    const std::string text = pdfText(pdf);
    // "DOCCIA SOLAR" is a prefix, so the check holds even if the column cuts the name. "50,00" is
    // the March total, 15 + 10 + 10 + 15.
    for (const char* expected :
         {"STAMPA TABULATO PRESTAZIONI", "PAG. 1", "DATA", "ORA", "CLIENTE", "TIPO", "MACCHINA",
          "MIN", "PREZZO", "ABB.", "ROSSI MARIOLINA", "DOCCIA SOLAR", "TOTALE", "50,00",
          "01/03/2026", "14/03/2026", "31/03/2026"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
    // 110,00 is the total of all eight services, and these dates are the ones outside March.
    for (const char* outside : {"28/02/2026", "01/04/2026", "02/04/2026", "110,00"})
        EXPECT_EQ(text.find(outside), std::string::npos) << outside << " in\n" << text;
}

}  // namespace
}  // namespace velt::test

namespace velt::test {
namespace {

// Eighty services of 2025 before the eight of 2026, and a deleted one in March 2026: a short
// period then holds few of the order's keys, and only its own services are read.
class LongRegisterSearch : public ServiceSearch {
  protected:
    void SetUp() override {
        ServiceSearch::SetUp();
        // i % 12 and i % 28 spread the 80 rows over every month of 2025, on days 1 to 28; for
        // example, i = 13 gives 14 February 2025. All of them are SOLE 2 with "abbronzatura"
        // notes, so any case that read them in would count them.
        for (int i = 0; i < 80; ++i) {
            addService(Date::fromYmd(2025, 1 + i % 12, 1 + i % 28), "10:00", "ROSSI MARIO",
                       "SOLE 2", 12, 15, false, "abbronzatura");
        }
        // The row marked deleted is dated 1 March 2026, on SOLE 2, with "abbronzatura" notes, so
        // each March case below would count it if deleted rows were read.
        addRows("PRESTAZI",
                {{{"DATA", Date::fromYmd(2026, 3, 1)},
                  {"ORA", std::string("12:00")},
                  {"CLIENTE", std::string("ROSSI MARIO")},
                  {"MACCHINA", std::string("SOLE 2")},
                  {"NOTE", std::string("abbronzatura")}}},
                true);
    }
};

struct PeriodCase {
    const char* name;
    services::ServiceSearch criteria;
    std::vector<std::string> found;  // date and time, in the register's order
};

class Periods : public LongRegisterSearch, public ::testing::WithParamInterface<PeriodCase> {};

// searchServices narrows the table in place, and walking it from goTop gives the rows left in
// register order. shownCount follows them, while totalCount stays 88: the 8 + 80 live rows, with
// the deleted one not counted.
TEST_P(Periods, FindWhatAPassOverTheWholeTableFinds) {
    const PeriodCase& c = GetParam();
    registers::RegisterTable table("PRESTAZI", {"PRESTAZI"});
    ASSERT_TRUE(services::searchServices(table, c.criteria));
    std::vector<std::string> found;
    for (table->goTop(); !table->eof(); table->skip(1))
        found.push_back(table->get("DATA").date().dtos() + " " + table->get("ORA").text());
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(table.shownCount(), c.found.size());
    EXPECT_EQ(table.totalCount(), 88u);
}

// Builds criteria with only the dates set. A default Date() leaves that end open, as FromADateOnly
// and ToADateOnAMachine use it.
services::ServiceSearch period(Date from, Date to) {
    services::ServiceSearch s;
    s.from = from;
    s.to = to;
    return s;
}

const Date kMarch1 = Date::fromYmd(2026, 3, 1), kMarch31 = Date::fromYmd(2026, 3, 31);

INSTANTIATE_TEST_SUITE_P(
    Cases, Periods,
    ::testing::Values(
        // The order's own entries of the month, both ends included, the deleted one left out.
        PeriodCase{"MarchWithBothEnds",
                   period(kMarch1, kMarch31),
                   {"20260301 09:00", "20260314 10:00", "20260314 11:00", "20260331 20:00"}},
        // Within the month the rows are read for the other criteria.
        PeriodCase{"MarchOnOneMachine",
                   [] {
                       auto s = period(kMarch1, kMarch31);
                       // A lower-case machine name still finds SOLE 2 on 1 and 31 March, while the
                       // deleted SOLE 2 row of 1 March and the 2025 rows are left out.
                       s.machine = "sole 2";
                       return s;
                   }(),
                   {"20260301 09:00", "20260331 20:00"}},
        PeriodCase{"MarchNotesInAnyCase",
                   [] {
                       auto s = period(kMarch1, kMarch31);
                       // Only the kDay 11:00 and 31 March notes match within March; the 28
                       // February note lies outside the period.
                       s.notes = "ABBRONZATURA";
                       return s;
                   }(),
                   {"20260314 11:00", "20260331 20:00"}},
        PeriodCase{"FromADateOnly",
                   period(Date::fromYmd(2026, 4, 1), Date()),
                   {"20260401 08:00", "20260401 09:00", "20260402 09:00"}},
        // Most of the order lies in the period: one pass over the table, dates tested there.
        PeriodCase{"ToADateOnAMachine",
                   [] {
                       // Everything up to 28 February covers 81 of the 88 rows: the 80 of 2025
                       // plus 28 February. Only 28 February is on SOLE 1, since the 2025 rows are
                       // all SOLE 2.
                       auto s = period(Date(), Date::fromYmd(2026, 2, 28));
                       s.machine = "SOLE 1";
                       return s;
                   }(),
                   {"20260228 18:00"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velt::test
