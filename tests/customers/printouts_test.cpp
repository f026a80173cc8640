// The printed customer list and subscriptions list, saved as PDF from their preview and read
// back as text.
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>

#include "customers/customers.h"
#include "customers/customers_fixture.h"
#include "print/preview.h"
#include "print/print_test_support.h"
#include "print/printer.h"

namespace velt::test {
namespace {

// Prints through the PDF printer choice, set before each test and reset after; SetUp adds Rossi
// with every field the list prints and Bianchi with code and name only.
class Printouts : public CustomerTest {
  protected:
    void SetUp() override {
        CustomerTest::SetUp();
        setPrinterChoice(kPdfPrinterName);
        addRows("CLIENTI", {{{"CODICE", "         1"},
                             {"CLIENTE", "Rossi Mario"},
                             {"INDIRIZZO", "Via Roma 1"},
                             {"CITTA", "Torino"},
                             {"CAP", "10123"},
                             {"PROVINCIA", "TO"},
                             {"TELEFONO", "011 1234567890123"},
                             {"FOTOTIPO", "MEDIUM"},
                             {"SCONTO", 15}},
                            {{"CODICE", "         2"}, {"CLIENTE", "Bianchi Anna"}}});
    }
    void TearDown() override {
        removeProcessTempFolders();
        resetPrinterChoice();
        CustomerTest::TearDown();
    }
    // Once a preview shows, saves its pages as `pdf` and closes it.
    static void savePreviewAs(const std::filesystem::path& pdf, bool* saved) {
        // Polls every 10 ms for an active preview; it is started before the click that prints, and
        // on the first preview it finds it stops and frees itself, saves the pages as PDF through
        // the caller's flag and closes the preview.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [=] {
            if (TPreview* p = TPreview::active()) {
                poll->stop();
                poll->deleteLater();
                *saved = p->oDevice->SavePDF(pdf.string(), true);
                p->Close();
            }
        });
        poll->start(10);
    }
};

// Bianchi comes before Rossi by name; the telephone is cut to 13 characters, "011 123456789", and
// the discount of 15 is printed as "15 %".
TEST_F(Printouts, CustomerListHasTheHeadingTheColumnsAndEveryCustomerInNameOrder) {
    const auto pdf = std::filesystem::current_path() / "clienti.pdf";
    bool saved = false;
    onDialog("Clienti", [&](QDialog* reg) {
        savePreviewAs(pdf, &saved);
        click(reg, "&Stampa");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    ASSERT_TRUE(saved);
    const std::string text = pdfText(pdf);
    for (const char* expected :
         {"STAMPA TABULATO CLIENTI", "PAG. 1", "CLIENTE", "INDIRIZZO", "CITTA'", "CAP", "PR",
          "TELEFONO", "FOTOTIPO", "SCO", "Via Roma 1", "Torino", "10123", "TO", "MEDIUM", "15 %"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
    EXPECT_NE(text.find("011 123456789"), std::string::npos);
    EXPECT_EQ(text.find("011 1234567890"), std::string::npos) << "telephone cut to 13";
    EXPECT_LT(text.find("Bianchi Anna"), text.find("Rossi Mario"));
}

// Rossi's two subscriptions total 27.50 + 50.00 = 77.50, printed with a decimal comma; they are
// added out of date order but listed 15/01 before 03/02; Bianchi's 999 must not appear.
TEST_F(Printouts, SubscriptionsListHasItsHeadingColumnsAndTotals) {
    addRows("ABBONAM", {{{"CLIENTE", "         1"},
                         {"DATA", Date::fromYmd(2024, 2, 3)},
                         {"TIPO", "CINQUE"},
                         {"BUONI", 5},
                         {"RESIDUI", 2},
                         {"PREZZO", 27.5},
                         {"NOTE", "regalo"}},
                        {{"CLIENTE", "         1"},
                         {"DATA", Date::fromYmd(2024, 1, 15)},
                         {"TIPO", "DIECI"},
                         {"BUONI", 10},
                         {"RESIDUI", 10},
                         {"PREZZO", 50}},
                        {{"CLIENTE", "         2"}, {"BUONI", 99}, {"PREZZO", 999}}});
    const auto pdf = std::filesystem::current_path() / "abbonamenti.pdf";
    bool saved = false;
    onDialog("Clienti", [&](QDialog* reg) {
        // End makes Rossi current, so Abbonamenti opens his subscriptions.
        QTest::keyClick(reg->focusWidget(), Qt::Key_End);  // Rossi Mario
        onDialog("Abbonamenti di Rossi Mario", [&](QDialog* subs) {
            savePreviewAs(pdf, &saved);
            click(subs, "&Stampa");
            click(subs, "&Chiudi");
        });
        click(reg, "A&bbonamenti");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    ASSERT_TRUE(saved);
    const std::string text = pdfText(pdf);
    for (const char* expected : {"STAMPA ABBONAMENTI DI ROSSI MARIO", "PAG. 1", "DATA", "BN", "RS",
                                 "PREZZO", "NOTE", "regalo", "TOTALE", "77,50", "27,50", "50,00"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
    EXPECT_LT(text.find("15/01/2024"), text.find("03/02/2024"));
    EXPECT_EQ(text.find("DIECI"), std::string::npos) << "no type column";
    EXPECT_EQ(text.find("999"), std::string::npos) << "another customer's subscription";
}

// "&Stampa" in the entry dialog saves the customer and prints its card; notes that run past
// line 60 go on to a second page with the heading repeated.
TEST_F(Printouts, CardSavesThenPrintsAndLongNotesGoOnASecondPage) {
    std::string notes;
    // Sixty note lines ending in CR LF; the sixtieth must land on the second page.
    for (int i = 1; i <= 60; ++i) notes += "Riga di nota numero " + std::to_string(i) + "\r\n";
    addRows("CLIENTI", {{{"CODICE", "         3"}, {"CLIENTE", "Verdi Luca"}, {"NOTE", notes}}});
    const auto pdf = std::filesystem::current_path() / "scheda.pdf";
    bool saved = false;
    onDialog("Clienti", [&](QDialog* reg) {
        QTest::keyClick(reg->focusWidget(), Qt::Key_End);  // Verdi Luca
        onDialog("Modifica", [&](QDialog* entry) {
            typeInto(fields(entry)[9], "luca@example.com");
            savePreviewAs(pdf, &saved);
            click(entry, "&Stampa");
        });
        click(reg, "&Modifica");
        click(reg, "&Chiudi");
    });
    CLIENTI();
    ASSERT_TRUE(saved);
    // Verdi is the third row stored, after the two from SetUp; its new e-mail is stored before the
    // card prints.
    EXPECT_EQ(rowsOf("CLIENTI", {"EMAIL"})[2][0].text().substr(0, 16), "luca@example.com");
    const auto pages = pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 2u);
    for (const char* expected :
         {"STAMPA SCHEDA CLIENTE", "PAG. 1", "CLIENTE:", "Verdi Luca", "INDIRIZZO:", "CITTA':",
          "C.A.P.:", "PROVINCIA:", "NATO IL:", "TELEFONO:", "FOTOTIPO:", "SCONTO:", "0%",
          "CODICE:", "E-MAIL:", "luca@example.com", "NOTE:", "Riga di nota numero 1"}) {
        EXPECT_NE(pages[0].find(expected), std::string::npos) << expected << " in\n" << pages[0];
    }
    // Labels and values in 10 points like the heading (a word box of about 11 points).
    for (const char* word : {"STAMPA", "CLIENTE:", "Verdi", "nota"}) {
        // A word box between 10 and 13 points high matches 10-point text.
        const double height = pdfWordHeight(pdf, word);
        EXPECT_GT(height, 10.0) << word;
        EXPECT_LT(height, 13.0) << word;
    }
    EXPECT_NE(pages[1].find("STAMPA SCHEDA CLIENTE"), std::string::npos) << pages[1];
    EXPECT_NE(pages[1].find("PAG. 2"), std::string::npos);
    EXPECT_NE(pages[1].find("Riga di nota numero 60"), std::string::npos);
    EXPECT_EQ(pages[0].find("Riga di nota numero 60"), std::string::npos);
}

}  // namespace
}  // namespace velt::test
