// The page device. Opening picks a QPrinter (a CUPS queue or the built-in PDF printer) and
// measures the printable page on it at 600 dots per inch. Printing directly keeps one QPainter
// on the printer for the whole job (one print job, a new page per StartPage after the first).
// Previewing paints each page into a QPicture instead, written at EndPage to a page file that
// was created exclusively at StartPage in this process's own temporary folder.
#include "print/printer.h"

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPicture>
#include <QPrinter>
#include <cassert>
#include <cmath>
#include <filesystem>

#include "print/page_files.h"
#include "print/pdf.h"
#include "print/preview.h"
#include "print/printers.h"
#include "print/progress.h"
#include "print/report_source.h"
#include "print/text_grid.h"
#include "ui/qtext.h"
#include "ui/window.h"
#include "util/messages.h"
#include "util/prompt.h"

namespace velt {
namespace fs = std::filesystem;

namespace {
// The font a printer draws with when none is given: Arial 10 points on the device.
QFont defaultPrinterFont() {
    QFont f(mapFace("Arial"));
    f.setPixelSize(10 * kPrinterDpi / 72);
    return f;
}

QFont fontOf(const TFont* oFont) {
    return oFont ? oFont->qFont() : defaultPrinterFont();
}

QColor colourOf(int rgb) {
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

std::string withoutEndMarks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\x7F') out += c;
    return out;
}
}  // namespace

TPrinter::TPrinter(const std::string& document, bool preview, bool noPrint,
                   const std::string& model)
    : cDocument(document), lPreview(preview), lNoPrint(noPrint) {
    open(model);
}

TPrinter::~TPrinter() {
    End();
}

void TPrinter::open(const std::string& cModelAsked) {
    nPage = 1;
    aMeta.clear();
    lCancel = false;
    cModel = cModelAsked.empty() ? currentPrinterName() : cModelAsked;
    hDC = openPrinter(cModel);
    if (!hDC) {
        POPMSG("Impossibile trovare la stampante " + cModel + ".", 1);
        return;
    }
    QRect paint = hDC->pageLayout().paintRectPixels(kPrinterDpi);
    nXOffset = paint.left();
    nYOffset = paint.top();
    PFEED(1);
    hDC->setDocName(qs(cDocument));
    if (!lPreview) {
        if (isPdfPrinter(*hDC)) {
            // Printing straight to the PDF printer asks for the file as saving a PDF does.
            std::optional<std::string> file = askPdfFileName(cDocument);
            if (!file) {
                hDC.reset();
                return;
            }
            hDC->setOutputFileName(QString::fromLocal8Bit(file->c_str()));
        }
        if (!printerPainter_.begin(hDC.get())) {
            POPMSG("Impossibile trovare la stampante " + cModel + ".", 1);
            hDC.reset();
            return;
        }
        jobStarted_ = true;
    }
    hWnd = activeOwner();
    oDlg = std::make_unique<PrintProgress>(cDocument, [this] { lCancel = true; });
    if (hWnd) hWnd->setEnabled(false);
    nRec = currentWorkAreaRow();
    restoreRow_ = workAreaRowRestorer(nRec);
}

void TPrinter::CloseWnd() {
    if (!hDC) return;
    if (hWnd) hWnd->setEnabled(true);
    if (oDlg) oDlg->Close();
    oDlg.reset();
}

void TPrinter::StartPage() {
    if (!hDC) return;
    if (oDlg) oDlg->SetPage(nPage);
    prompt().processEvents();
    QApplication::processEvents();
    if (lCancel) return;
    assert(!pageOpen_);
    if (lPreview) {
        std::string path = (pageFileFolder() / velt::pageFileName(nPage)).string();
        // A name left by an earlier printer object of this process is replaced, never
        // written through.
        ::unlink(path.c_str());
        page_ = std::make_unique<QPicture>();
        page_->setBoundingRect(QRect(0, 0, nHorzRes(), nVertRes()));
        pagePainter_ = std::make_unique<QPainter>(page_.get());
        hDCOut = pagePainter_.get();
        aMeta.push_back(path);
    } else {
        if (printedPages_++ > 0) hDC->newPage();
        hDCOut = &printerPainter_;
    }
    hDCOut->setFont(defaultPrinterFont());
    hDCOut->setPen(QPen(Qt::black, 1));
    pageOpen_ = true;
}

void TPrinter::EndPage() {
    if (!hDC) return;
    if (pageOpen_ && lPreview) {
        pagePainter_->end();
        pagePainter_.reset();
        if (!writePageFile(aMeta.back(), *page_))
            POPMSG("Impossibile scrivere il file " + aMeta.back() + ".", 1);
        page_.reset();
    }
    pageOpen_ = false;
    hDCOut = nullptr;
    ++nPage;
    SETPROW(0);
}

void TPrinter::Back(int nLines) {
    if (!hDC) return;
    SETPROW(std::max(0, SETPROW() - nLines * nVertRes() / 66));
}

void TPrinter::End() {
    if (ended_) return;
    ended_ = true;
    CloseWnd();
    if (pageOpen_) EndPage();
    if (jobStarted_) {
        printerPainter_.end();
        jobStarted_ = false;
    }
    hDC.reset();
    deletePageFiles();
    if (restoreRow_) restoreRow_();
}

void TPrinter::deletePageFiles() {
    for (const std::string& f : aMeta)
        if (!f.empty()) ::unlink(f.c_str());
    aMeta.clear();
}

void TPrinter::Preview() {
    if (!hDC || !lPreview || aMeta.empty()) return;
    CloseWnd();
    if (pageOpen_) EndPage();
    TPreview::New(*this, lNoPrint);
}

void TPrinter::EndPrint() {
    if (lPreview && hDC && !aMeta.empty())
        Preview();
    else
        End();
}

void TPrinter::Say(int nRow, int nCol, const std::string& cText, const TFont* oFont,
                   std::optional<int> nWidth, int nClrText, int nBkMode, int nPad, int nClrBack) {
    if (!drawing()) return;
    QPainter& p = *hDCOut;
    QFont font = fontOf(oFont);
    p.save();
    p.setFont(font);
    p.setPen(colourOf(nClrText));
    QString text = qs(withoutEndMarks(cText));
    QFontMetricsF fm(font);
    const double lineHeight = fm.height();
    const double textWidth = fm.horizontalAdvance(text);
    // Text is drawn on its baseline at a computed place: laying it out in a box costs far
    // more, and a long text has already been cut to its box by letters.
    double x = nCol;
    if (nWidth) {
        const int w = *nWidth;
        while (!text.isEmpty() && fm.horizontalAdvance(text) > w + 5) {
            if (nPad == say_align::kRight)
                text.remove(0, 1);
            else
                text.chop(1);
        }
        const double width = fm.horizontalAdvance(text);
        x = nPad == say_align::kRight    ? nCol + w - width
            : nPad == say_align::kCentre ? nCol + (w - width) / 2
                                         : nCol;
        if (nBkMode == kOpaque) p.fillRect(QRectF(x, nRow, width, lineHeight), colourOf(nClrBack));
    } else {
        x = nPad == say_align::kRight    ? nCol - textWidth
            : nPad == say_align::kCentre ? nCol - textWidth / 2
                                         : nCol;
        if (nBkMode == kOpaque)
            p.fillRect(QRectF(x, nRow, textWidth, lineHeight), colourOf(nClrBack));
        pos_ = QPoint(static_cast<int>(std::lround(x + textWidth)), nRow);
    }
    p.drawText(QPointF(x, nRow + fm.ascent()), text);
    p.restore();
}

void TPrinter::CmSay(double nRow, double nCol, const std::string& cText, const TFont* oFont,
                     std::optional<double> nWidth, int nClrText, int nBkMode, int nPad) {
    Cmtr2Pix(nRow, nCol);
    std::optional<int> width;
    if (nWidth) {
        // The width converts with the column rule, offset included.
        double w = *nWidth, unused = 0;
        Cmtr2Pix(unused, w);
        width = static_cast<int>(std::lround(w));
    }
    Say(static_cast<int>(std::lround(nRow)), static_cast<int>(std::lround(nCol)), cText, oFont,
        width, nClrText, nBkMode, nPad);
}

void TPrinter::SayImage(int nRow, int nCol, const std::string& cFile, int nWidth, int nHeight) {
    if (!drawing()) return;
    QImage img(QString::fromLocal8Bit(cFile.c_str()));
    if (img.isNull()) return;
    // Fully transparent pixels print white.
    QImage flat(img.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter merge(&flat);
        merge.drawImage(0, 0, img);
    }
    hDCOut->save();
    hDCOut->setRenderHint(QPainter::SmoothPixmapTransform, true);
    hDCOut->drawImage(QRect(nCol, nRow, nWidth, nHeight), flat);
    hDCOut->restore();
}

void TPrinter::SetPos(int nRow, int nCol) {
    pos_ = QPoint(nCol, nRow);
}

void TPrinter::Line(int nTop, int nLeft, int nBottom, int nRight, const TPen* oPen) {
    if (!drawing()) return;
    hDCOut->save();
    hDCOut->setPen(oPen ? QPen(colourOf(oPen->nColor), oPen->nWidth) : QPen(Qt::black, 1));
    hDCOut->drawLine(nLeft, nTop, nRight, nBottom);
    hDCOut->restore();
}

void TPrinter::Box(int nTop, int nLeft, int nBottom, int nRight, const TPen* oPen) {
    if (!drawing()) return;
    hDCOut->save();
    hDCOut->setPen(oPen ? QPen(colourOf(oPen->nColor), oPen->nWidth) : QPen(Qt::black, 1));
    hDCOut->setBrush(Qt::NoBrush);
    hDCOut->drawRect(QRect(QPoint(nLeft, nTop), QPoint(nRight, nBottom)));
    hDCOut->restore();
}

void TPrinter::FillRect(int nTop, int nLeft, int nBottom, int nRight, int nRGBColor) {
    if (!drawing()) return;
    hDCOut->fillRect(QRect(QPoint(nLeft, nTop), QPoint(nRight, nBottom)), colourOf(nRGBColor));
}

int TPrinter::nHorzRes() const {
    return hDC ? hDC->pageLayout().paintRectPixels(kPrinterDpi).width() : 0;
}
int TPrinter::nVertRes() const {
    return hDC ? hDC->pageLayout().paintRectPixels(kPrinterDpi).height() : 0;
}
int TPrinter::nHorzSize() const {
    return hDC ? static_cast<int>(
                     std::lround(hDC->pageLayout().paintRect(QPageLayout::Millimeter).width()))
               : 0;
}
int TPrinter::nVertSize() const {
    return hDC ? static_cast<int>(
                     std::lround(hDC->pageLayout().paintRect(QPageLayout::Millimeter).height()))
               : 0;
}
int TPrinter::nLogPixelX() const {
    return hDC ? kPrinterDpi : 0;
}
int TPrinter::nLogPixelY() const {
    return hDC ? kPrinterDpi : 0;
}

int TPrinter::GetTextWidth(const std::string& cText, const TFont* oFont) const {
    QFontMetricsF fm(fontOf(oFont));
    return static_cast<int>(std::lround(fm.horizontalAdvance(qs(cText))));
}

void TPrinter::Cmtr2Pix(double& nRow, double& nCol) const {
    if (!hDC || nVertSize() == 0 || nHorzSize() == 0) return;
    nRow = nRow * 10 * nVertRes() / nVertSize() - nYOffset;
    nCol = nCol * 10 * nHorzRes() / nHorzSize() - nXOffset;
}

}  // namespace velt
