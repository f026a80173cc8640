// The printer list and the printer choice. Qt Print Support gives the CUPS printers; the
// built-in PDF printer is one more name served by Qt's own PDF output, so a station without any
// printer still previews and writes PDF documents. The choice (name, page layout, copies) lives
// only in memory, as the program never stores printer settings.
#include "print/printers.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

#include "ui/qtext.h"
#include "ui/window.h"

namespace velt {

namespace {

struct PrinterChoice {
    bool filled = false;
    std::string name;
    QPageLayout layout;
    bool hasLayout = false;
    int copies = 1;
    bool collate = true;
};

PrinterChoice& choice() {
    static PrinterChoice c;
    return c;
}

// A page on a PDF device: A4 with the 5 mm unprintable border of a common office printer.
QPageLayout defaultPdfLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(5, 5, 5, 5),
                       QPageLayout::Millimeter);
}

PrinterChoice& filledChoice() {
    PrinterChoice& c = choice();
    if (!c.filled) {
        QPrinterInfo def = QPrinterInfo::defaultPrinter();
        c.name = def.isNull() ? kPdfPrinterName : fromQ(def.printerName());
        c.filled = true;
    }
    return c;
}

}  // namespace

std::vector<std::string> ADEVNAMES() {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(fromQ(n));
    names.push_back(kPdfPrinterName);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names.insert(names.begin(), std::string());
    return names;
}

std::string currentPrinterName() {
    return filledChoice().name;
}

int currentOrientation() {
    const PrinterChoice& c = filledChoice();
    return c.hasLayout && c.layout.orientation() == QPageLayout::Landscape ? 2 : 1;
}

bool isPdfPrinter(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat;
}

std::unique_ptr<QPrinter> openPrinter(const std::string& askedName) {
    const PrinterChoice& c = filledChoice();
    std::string name = askedName.empty() ? c.name : askedName;
    std::unique_ptr<QPrinter> printer;
    if (name == kPdfPrinterName) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageLayout(defaultPdfLayout());
    } else {
        if (name.empty()) return nullptr;
        QPrinterInfo info = QPrinterInfo::printerInfo(qs(name));
        if (info.isNull()) return nullptr;
        printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        if (!printer->isValid()) return nullptr;
    }
    printer->setResolution(kPrinterDpi);
    printer->setFullPage(false);
    if (c.hasLayout) {
        // The paper and orientation chosen in the setup dialog serve every printer.
        QPageLayout layout = printer->pageLayout();
        layout.setPageSize(c.layout.pageSize());
        layout.setOrientation(c.layout.orientation());
        printer->setPageLayout(layout);
    }
    printer->setCopyCount(1);
    return printer;
}

bool PSETUP() {
    PrinterChoice& c = filledChoice();
    std::unique_ptr<QPrinter> printer = openPrinter(c.name);
    if (!printer) printer = openPrinter(kPdfPrinterName);
    printer->setCopyCount(c.copies);
    printer->setCollateCopies(c.collate);
    QPrintDialog dlg(printer.get(), activeOwner());
    dlg.setWindowTitle(QStringLiteral("Imposta stampante"));
    dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dlg.exec() != QDialog::Accepted) return false;
    c.name = isPdfPrinter(*printer) ? std::string(kPdfPrinterName) : fromQ(printer->printerName());
    if (c.name.empty()) c.name = kPdfPrinterName;
    c.layout = printer->pageLayout();
    c.hasLayout = true;
    c.copies = printer->copyCount();
    c.collate = printer->collateCopies();
    return true;
}

void resetPrinterChoice() {
    choice() = PrinterChoice{};
}

void setPrinterChoice(const std::string& name, int orientation) {
    PrinterChoice& c = choice();
    c = PrinterChoice{};
    c.filled = true;
    c.name = name;
    if (orientation == 2) {
        c.layout = defaultPdfLayout();
        c.layout.setOrientation(QPageLayout::Landscape);
        c.hasLayout = true;
    }
}

}  // namespace velt
