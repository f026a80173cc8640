// How a report run ends early: the operator's "&Annulla" in the progress window stops it after
// the row being printed, and whichever way it ends the report gives its device fonts back.
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <stdexcept>

#include "../ui/ui_test_support.h"
#include "print/report.h"
#include "print_test_support.h"

namespace velt::test {
namespace {

// The progress window shown while pages are produced, found by its cancel button.
QDialog* progressWindow() {
    // Scans every visible top-level dialog for a button labelled "&Annulla". It returns null when
    // none is up, and the last check of the first test relies on that to see the window has gone.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dlg = qobject_cast<QDialog*>(w);
        if (!dlg || !dlg->isVisible()) continue;
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == "&Annulla") return dlg;
    }
    return nullptr;
}

QPushButton* cancelButton(QDialog* dlg) {
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == "&Annulla") return b;
    return nullptr;
}

// A one-column report over `rows` elements on `prn`.
std::unique_ptr<TReport> listReport(TPrinter& prn, size_t rows) {
    ReportSpec spec;
    spec.aHeader = {TReport::Hdr("STAMPA LISTA")};
    spec.oDevice = &prn;
    auto rpt = std::make_unique<TReport>(spec);
    TReport* r = rpt.get();
    // The row label reads nAt when each row is printed, through a raw pointer taken before the
    // unique_ptr is returned. The pointer stays valid because the TReport itself never moves.
    rpt->AddColumn({[] { return Value("Riga"); }},
                   {[r] { return Value("R" + std::to_string(r->nAt)); }}, {}, 10);
    rpt->SetArray(rows);
    return rpt;
}

using ReportExitsTest = PrintTest;

TEST_F(ReportExitsTest, AnnullaInTheProgressWindowStopsTheReportOnThePageBeingPrinted) {
    TPrinter prn("Lista", true);
    auto rpt = listReport(prn, 1000);
    std::vector<long> rowsPerPage;
    bool escapeIgnored = false, pageShown = false;
    ActivateSpec hooks;
    // Each page start pushes a new counter, so size() is the number of pages begun and back()
    // counts the rows on the current page.
    hooks.bStartPage = [&] { rowsPerPage.push_back(0); };
    hooks.bEndLine = [&] {
        ++rowsPerPage.back();
        // The hook acts once, at the end of the third row of page two. On every other row it only
        // counts.
        if (rowsPerPage.size() != 2 || rowsPerPage.back() != 3) return;
        QDialog* dlg = progressWindow();
        ASSERT_TRUE(dlg) << "the progress window is up while pages are made";
        for (QLabel* l : dlg->findChildren<QLabel*>()) pageShown |= l->text() == "2";
        // Escape is sent before the button is clicked. After the queued events run, the window
        // must still be visible and lCancel still false.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dlg, &escape);
        QApplication::processEvents();
        escapeIgnored = dlg->isVisible() && !prn.lCancel;
        QPushButton* cancel = cancelButton(dlg);
        ASSERT_TRUE(cancel);
        // The click comes from inside the end-of-line hook. The report must stop there, with two
        // pages whose second holds 3 rows and two page files in aMeta.
        cancel->click();
    };
    rpt->Activate(hooks);

    EXPECT_TRUE(pageShown) << "the window shows the page being made";
    EXPECT_TRUE(escapeIgnored) << "Escape neither closes the window nor cancels";
    EXPECT_TRUE(prn.lCancel);
    ASSERT_EQ(rowsPerPage.size(), 2u) << "no page after the one being printed";
    EXPECT_EQ(rowsPerPage[1], 3) << "no row after the one being printed";
    EXPECT_EQ(prn.aMeta.size(), 2u);
    prn.End();
    EXPECT_EQ(progressWindow(), nullptr) << "the window goes with the printer";
}

TEST_F(ReportExitsTest, TheDeviceFontsAreReleasedOnEveryWayOut) {
    enum class Way { Finished, CallbackFails, Cancelled, NoPrinter };
    struct Case {
        const char* name;
        Way way;
    };
    const Case cases[] = {{"finished", Way::Finished},
                          {"a callback fails", Way::CallbackFails},
                          {"cancelled", Way::Cancelled},
                          {"no printer", Way::NoPrinter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The NoPrinter case passes "NESSUNA" as the device name; the other cases pass an empty
        // one.
        TPrinter prn("Lista", true, false, c.way == Way::NoPrinter ? "NESSUNA" : "");
        auto rpt = listReport(prn, 200);
        // A non-zero height before Activate shows the fonts exist from construction on, so a zero
        // height afterwards can only mean they were released.
        ASSERT_GT(rpt->fontHeight(1), 0) << "made for the device";
        ActivateSpec hooks;
        hooks.bEndLine = [&] {
            // Row 5 of 200 lies well inside the first page, so every case except Finished leaves
            // the report in the middle of its rows.
            if (rpt->nAt != 5) return;
            if (c.way == Way::CallbackFails) throw std::runtime_error("errore nella riga");
            if (c.way == Way::Cancelled) prn.Cancel();
        };
        if (c.way == Way::CallbackFails)
            EXPECT_THROW(rpt->Activate(hooks), std::runtime_error);
        else
            rpt->Activate(hooks);
        EXPECT_EQ(rpt->fontHeight(1), 0) << "released";
    }
}

}  // namespace
}  // namespace velt::test
