// The page device. Opening picks a QPrinter (a CUPS queue or the built-in PDF printer) and
// measures the printable page on it at 600 dots per inch. Printing directly keeps one QPainter
// on the printer for the whole job (one print job, a new page per StartPage after the first).
// Previewing paints each page into a QPicture instead, written at EndPage to a page file that
// was created exclusively at StartPage in this process's own temporary folder; the same drawing
// is kept in memory (a PageDrawing per page) for writing the PDF and printing from the preview,
// which replay it far faster than the page file. Both go when the printer ends.
#include "print/printer.h"

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPicture>
#include <QPrinter>
#include <cassert>
#include <cmath>
#include <filesystem>

#include "print/page_files.h"
#include "print/pdf.h"
#include "print/preview.h"
#include "print/print_font.h"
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

QColor colourOf(int rgb) {
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// What makes two fonts print alike (the face last: it is the dearest to compare).
struct FontKey {
    bool printerDefault = true;
    int inpHeight = 0, height = 0;
    bool bold = false, italic = false, underline = false, strikeOut = false;
    std::string face;
};

FontKey keyOf(const TFont* oFont) {
    if (!oFont) return {};
    return {false,          oFont->nInpHeight, oFont->nHeight,    oFont->lBold,
            oFont->lItalic, oFont->lUnderline, oFont->lStrikeOut, oFont->cFaceName};
}

bool isKeyOf(const FontKey& key, const TFont* oFont) {
    if (!oFont) return key.printerDefault;
    return !key.printerDefault && key.inpHeight == oFont->nInpHeight &&
           key.height == oFont->nHeight && key.bold == oFont->lBold &&
           key.italic == oFont->lItalic && key.underline == oFont->lUnderline &&
           key.strikeOut == oFont->lStrikeOut && key.face == oFont->cFaceName;
}

std::string withoutEndMarks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\x7F') out += c;
    return out;
}

void dropEndingBlanks(std::string& text) {
    text.erase(text.find_last_not_of(' ') + 1);
}

// The text cut by single characters (from the left for a right-aligned text) until it is no
// wider than `room`.
std::string cutToWidth(const PrintFont& font, std::string text, double room, bool fromLeft) {
    while (!text.empty() && font.measure(qs(text)) > room) {
        if (fromLeft)
            text.erase(0, 1);
        else
            text.pop_back();
    }
    return text;
}
}  // namespace

// A font made for this device once: building a QFont and laying its texts out again for every
// text costs more than drawing the text.
struct TPrinter::DeviceFont {
    DeviceFont(FontKey k, const TFont* oFont)
        : key(std::move(k)), font(oFont ? oFont->qFont() : defaultPrinterFont()) {}
    FontKey key;
    PrintFont font;
};

const PrintFont& TPrinter::deviceFont(const TFont* oFont) const {
    for (const auto& f : fonts_)
        if (isKeyOf(f->key, oFont)) return f->font;
    fonts_.push_back(std::make_unique<DeviceFont>(keyOf(oFont), oFont));
    return fonts_.back()->font;
}

void TPrinter::usePaint(const PrintFont& font, int nClrText) {
    if (paintFont_ != &font) {
        hDCOut->setFont(font.font());
        paintFont_ = &font;
    }
    if (paintColour_ != nClrText) {
        hDCOut->setPen(colourOf(nClrText));
        paintColour_ = nClrText;
    }
}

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
        POPMSG("Impossibile trovare la stampante " + cModel + ".", msg::kInfo);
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
            POPMSG("Impossibile trovare la stampante " + cModel + ".", msg::kInfo);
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
        drawings_.emplace_back();
    } else {
        if (printedPages_++ > 0) hDC->newPage();
        hDCOut = &printerPainter_;
        // The print engine starts on a hairline pen of its own while the painter's default pen
        // compares equal to the 1-pixel black pen set below, which then would not reach it.
        hDCOut->setPen(Qt::NoPen);
    }
    hDCOut->setFont(defaultPrinterFont());
    hDCOut->setPen(QPen(Qt::black, 1));
    paintFont_ = nullptr;
    paintColour_ = -1;
    pageOpen_ = true;
}

void TPrinter::EndPage() {
    if (!hDC) return;
    if (pageOpen_ && lPreview) {
        pagePainter_->end();
        pagePainter_.reset();
        if (!writePageFile(aMeta.back(), *page_))
            POPMSG("Impossibile scrivere il file " + aMeta.back() + ".", msg::kInfo);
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
    // The fonts' kept layouts go with the drawings that used them.
    paintFont_ = nullptr;
    fonts_.clear();
    if (restoreRow_) restoreRow_();
}

void TPrinter::deletePageFiles() {
    for (const std::string& f : aMeta)
        if (!f.empty()) ::unlink(f.c_str());
    aMeta.clear();
    drawings_.clear();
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
    // The painter stays on the text's font and colour afterwards (the next text most likely
    // wants them again); the other drawing calls save and restore what they change.
    const PrintFont& f = deviceFont(oFont);
    usePaint(f, nClrText);
    QPainter& p = *hDCOut;
    auto fill = [&](const QRectF& rect, const QColor& colour) {
        p.fillRect(rect, colour);
        if (PageDrawing* page = recording()) page->fill(rect, colour);
    };
    std::string text = withoutEndMarks(cText);
    // Blanks ending a text (a padded field) print nothing unless the font marks them, yet are
    // half the glyphs of a listing: they count where they move the text, and are not drawn.
    // Cutting a text from the right takes its ending blanks first, so a text placed at its
    // column's left edge loses them at once.
    const bool leftEdge = nWidth && nPad == say_align::kLeft && nBkMode != kOpaque;
    if (leftEdge && !f.marksBlanks()) dropEndingBlanks(text);
    // Text is drawn on its baseline at a computed place: laying it out in a box costs far
    // more, and a long text has already been cut to its box by letters.
    double x = nCol;
    if (nWidth) {
        const int w = *nWidth;
        if (f.width(text) > w + 5)
            text = cutToWidth(f, std::move(text), w + 5, nPad == say_align::kRight);
        if (nPad != say_align::kLeft || nBkMode == kOpaque) {
            const double width = f.width(text);
            x = nPad == say_align::kRight    ? nCol + w - width
                : nPad == say_align::kCentre ? nCol + (w - width) / 2
                                             : nCol;
            if (nBkMode == kOpaque) fill(QRectF(x, nRow, width, f.height()), colourOf(nClrBack));
        }
    } else {
        const double textWidth = f.width(text);
        x = nPad == say_align::kRight    ? nCol - textWidth
            : nPad == say_align::kCentre ? nCol - textWidth / 2
                                         : nCol;
        if (nBkMode == kOpaque) fill(QRectF(x, nRow, textWidth, f.height()), colourOf(nClrBack));
        pos_ = QPoint(static_cast<int>(std::lround(x + textWidth)), nRow);
    }
    if (!f.marksBlanks()) dropEndingBlanks(text);
    if (text.empty()) return;
    const QPointF baseline(x, nRow + f.ascent());
    f.draw(p, baseline, text);
    if (PageDrawing* page = recording())
        page->text(baseline.x(), baseline.y(), std::move(text), f, colourOf(nClrText));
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
    if (PageDrawing* page = recording()) page->image(QRect(nCol, nRow, nWidth, nHeight), flat);
}

void TPrinter::SetPos(int nRow, int nCol) {
    pos_ = QPoint(nCol, nRow);
}

void TPrinter::Line(int nTop, int nLeft, int nBottom, int nRight, const TPen* oPen) {
    if (!drawing()) return;
    const QPen pen = oPen ? QPen(colourOf(oPen->nColor), oPen->nWidth) : QPen(Qt::black, 1);
    const QLine line(nLeft, nTop, nRight, nBottom);
    hDCOut->save();
    hDCOut->setPen(pen);
    hDCOut->drawLine(line);
    hDCOut->restore();
    if (PageDrawing* page = recording()) page->line(line, pen);
}

void TPrinter::Box(int nTop, int nLeft, int nBottom, int nRight, const TPen* oPen) {
    if (!drawing()) return;
    const QPen pen = oPen ? QPen(colourOf(oPen->nColor), oPen->nWidth) : QPen(Qt::black, 1);
    const QRect rect(QPoint(nLeft, nTop), QPoint(nRight, nBottom));
    hDCOut->save();
    hDCOut->setPen(pen);
    hDCOut->setBrush(Qt::NoBrush);
    hDCOut->drawRect(rect);
    hDCOut->restore();
    if (PageDrawing* page = recording()) page->box(rect, pen);
}

void TPrinter::FillRect(int nTop, int nLeft, int nBottom, int nRight, int nRGBColor) {
    if (!drawing()) return;
    const QRect rect(QPoint(nLeft, nTop), QPoint(nRight, nBottom));
    hDCOut->fillRect(rect, colourOf(nRGBColor));
    if (PageDrawing* page = recording()) page->fill(rect, colourOf(nRGBColor));
}

void TPrinter::PlayPage(QPainter& painter, size_t index, const QRectF& target) const {
    assert(index < aMeta.size());
    const QSize pageSize(nHorzRes(), nVertRes());
    if (drawings_.size() != aMeta.size()) {
        playPage(painter, readPageFile(aMeta[index]), pageSize, target);
        return;
    }
    if (pageSize.isEmpty()) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / pageSize.width(), target.height() / pageSize.height());
    drawings_[index].play(painter);
    painter.restore();
}

int TPrinter::replayDpi() const {
    return drawings_.size() == aMeta.size() ? kPrinterDpi : pageReplayDpi();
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
    return static_cast<int>(std::lround(deviceFont(oFont).width(cText)));
}

void TPrinter::Cmtr2Pix(double& nRow, double& nCol) const {
    if (!hDC || nVertSize() == 0 || nHorzSize() == 0) return;
    nRow = nRow * 10 * nVertRes() / nVertSize() - nYOffset;
    nCol = nCol * 10 * nHorzRes() / nHorzSize() - nXOffset;
}

}  // namespace velt
