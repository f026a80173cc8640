// Printing the previewed pages: the PRINT dialog (printer, all / current / a range of pages,
// copies) and the print job that replays the chosen page files, copy after copy in page
// order, scaled from the recorded page to the chosen printer's printable page.
#include <QDialog>
#include <QPainter>
#include <QPrinter>

#include "print/page_files.h"
#include "print/pdf.h"
#include "print/preview.h"
#include "print/print_job.h"
#include "print/printer.h"
#include "print/printers.h"
#include "ui/buttons.h"
#include "ui/combobox.h"
#include "ui/dialog.h"
#include "ui/get.h"
#include "ui/qtext.h"
#include "ui/valid.h"
#include "util/messages.h"

namespace velt {

namespace {
constexpr int kIdPrinter = 101;
constexpr int kIdAll = 102, kIdCurrent = 103, kIdSelection = 104;
constexpr int kIdFrom = 105, kIdTo = 106, kIdCopies = 107;
constexpr int kIdConfirm = 201, kIdCancel = 202;
constexpr int kRangeAll = 1, kRangeCurrent = 2, kRangeSelection = 3;
constexpr int kDialogOffset = 50;
}  // namespace

// Reuses the source's own QPrinter when the chosen name is the one it was opened on and it is not
// a PDF printer; otherwise it opens a printer of its own, which is released on return. A source
// PDF printer is never reused, so each print to PDF gets a fresh printer and its own file.
bool printPageFiles(TPrinter& source, const std::string& printerName, int first, int last,
                    int copies) {
    std::unique_ptr<QPrinter> own;
    QPrinter* target = nullptr;
    if (printerName == source.cModel && source.device() && !isPdfPrinter(*source.device())) {
        target = source.device();
    } else {
        own = openPrinter(printerName);
        if (!own) {
            POPMSG("Impossibile trovare la stampante " + printerName + ".", msg::kInfo);
            return false;
        }
        target = own.get();
    }
    // A PDF target asks for a file; cancelling that request prints nothing and returns false.
    if (isPdfPrinter(*target)) {
        std::optional<std::string> file = askPdfFileName(source.cDocument);
        if (!file) return false;
        target->setOutputFileName(QString::fromLocal8Bit(file->c_str()));
    }
    target->setDocName(qs(source.cDocument));
    // The resolution is set before painting begins, so the paint rectangle below is measured in
    // these pixels.
    target->setResolution(pageReplayDpi());
    PopMsgOptions printForm;
    printForm.lPrint = true;
    PopMsgOptions nextPage;
    nextPage.lNextPage = true;
    // The wait box opens in its print form; each page below advances its count.
    POPMSG("", std::nullopt, printForm);
    QPainter painter;
    if (!painter.begin(target)) {
        POPMSG();
        POPMSG("Impossibile trovare la stampante " + printerName + ".", msg::kInfo);
        return false;
    }
    // Each recorded page is stretched over the printable rectangle's full width and height, from
    // the painter's origin.
    const QRect paint = target->pageLayout().paintRectPixels(target->resolution());
    bool firstPage = true;
    // Copies form the outer loop, so they come out collated. For example, first 2, last 3 and
    // copies 2 print pages 2, 3, 2, 3 with three newPage calls.
    for (int copy = 0; copy < copies; ++copy) {
        for (int page = first; page <= last; ++page) {
            POPMSG(std::nullopt, std::nullopt, nextPage);
            if (!firstPage) target->newPage();
            firstPage = false;
            // Page numbers are 1-based, while PlayPage takes a 0-based index.
            source.PlayPage(painter, static_cast<size_t>(page - 1),
                            QRectF(0, 0, paint.width(), paint.height()));
        }
    }
    painter.end();
    POPMSG();
    return true;
}

// The dialog's controls write straight into these locals, which are bound by reference. The
// defaults are the device's printer, all pages and one copy.
void TPreview::Print() {
    std::vector<std::string> printers = ADEVNAMES();
    std::string printer = oDevice->cModel;
    int range = kRangeAll;
    const int pages = pageCount();
    int from = 1, to = pages, copies = 1;
    TDialog dlg("PRINT", "Stampa", oWnd.get());
    TComboBox::ReDefine(kIdPrinter, dlg, printer, printers)->setValidRule([&] {
        return !printer.empty();
    });
    // Choosing the range enables the page fields or disables them.
    TRadMenu::ReDefine(range, dlg, {kIdAll, kIdCurrent, kIdSelection})->bChange = [&] {
        // Re-evaluates each control's bWhen, so the from and to fields follow the chosen range.
        dlg.evalWhens();
    };
    auto selection = [&] { return range == kRangeSelection; };
    TGet* fromGet = TGet::ReDefine(kIdFrom, dlg, from, "9999");
    fromGet->bWhen = selection;
    fromGet->setValidRule([&] { return from >= 1 && from <= pages; });
    TGet* toGet = TGet::ReDefine(kIdTo, dlg, to, "9999");
    toGet->bWhen = selection;
    // To must be at least from and lie within 1..pages; from's own rule keeps it within 1..pages.
    toGet->setValidRule([&] { return to >= from && to >= 1 && to <= pages; });
    TGet::ReDefine(kIdCopies, dlg, copies, "999");
    TButton::ReDefine(kIdConfirm, dlg, [&] {
        dlg.Cargo = 1;
        dlg.End(1);
    });
    TButton::ReDefine(kIdCancel, dlg, [&] {
        dlg.Cargo = 2;
        dlg.End(2);
    });
    dlg.bValid = [&] { return VALIDCLOSE(dlg, false); };
    dlg.lCentered = false;
    // Places the dialog 50 pixels right of and below the preview window's corner, rather than
    // centring it.
    dlg.bInit = [&] {
        if (QDialog* d = dlg.qDialog(); d && oWnd && oWnd->hWnd) {
            QPoint corner = oWnd->hWnd->geometry().topLeft();
            d->move(corner + QPoint(kDialogOffset, kDialogOffset));
        }
    };
    // Any result other than confirm's 1 leaves without printing.
    if (dlg.Activate(false) != 1) return;
    int first = 1, last = pages;
    if (range == kRangeCurrent) first = last = nPage;
    if (range == kRangeSelection) first = from, last = to;
    // A copies value of zero or less prints one copy.
    printPageFiles(*oDevice, printer, first, last, std::max(1, copies));
}

}  // namespace velt
