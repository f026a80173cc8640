/*
 * Draws rows from a BrowseSource (a work area or an in-memory array) as a scrolling grid with
 * headers, frozen columns, a highlighted current row or cell, and optional scroll bars. TWBrowse
 * keeps its image in bmpBuffer. DrawBrowse rebuilds it from the source, walking from the first
 * visible row down and then skipping back to the current row. Moves that shift one line reuse the
 * buffer through scrollLines and repaintLine. nRowPos is the screen line of the current row,
 * nKeyPos_ its position among nLen_ rows, and nColPos the first scrolling column after the nFreeze
 * frozen ones. BrowseWidget and BrowseMouse hold a pointer back to the control, cleared by
 * release() so a window that outlives it calls nothing.
 */
#include "ui/browse.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "ui/browse_workarea.h"
#include "ui/paint.h"
#include "ui/qtext.h"
#include "ui/row_scrollbar.h"
#include "util/cp1252.h"

namespace velt {

namespace {

// Width kept free for the vertical scroll bar at the right of the columns.
constexpr int kScrollBarRoom = 21;
// Text stops this many pixels short of a cell's right edge.
constexpr int kCellClip = 3;
constexpr int kTextIndent = 2;
// The highlight background used for the current row while the control lacks focus.
const int kUnfocusedBack = RGB(128, 128, 128);

int systemColor(QPalette::ColorRole role) {
    return fromQColor(QGuiApplication::palette().color(role));
}

QString toQString(const std::string& text) {
    return QString::fromStdString(cp1252ToUtf8(text));
}

std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

Qt::Alignment alignmentOf(Justify j) {
    switch (j) {
        case Justify::Right:
            return Qt::AlignRight | Qt::AlignVCenter;
        case Justify::Center:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case Justify::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// One vertical strip from colour a to colour b, one line per pixel, channels advanced in fixed
// point with 10 fractional bits.
void gradientStrip(QPainter& dc, int top, int height, int left, int width, QColor a, QColor b) {
    if (height <= 0) return;
    const int steps[3] = {((b.red() - a.red()) * 1024) / height,
                          ((b.green() - a.green()) * 1024) / height,
                          ((b.blue() - a.blue()) * 1024) / height};
    int acc[3] = {a.red() * 1024, a.green() * 1024, a.blue() * 1024};
    for (int i = 0; i < height; ++i) {
        dc.fillRect(left, top + i, width, 1, QColor(acc[0] >> 10, acc[1] >> 10, acc[2] >> 10));
        for (int k = 0; k < 3; ++k) acc[k] += steps[k];
    }
}

}  // namespace

// The window of the control: forwards painting, focus, keys and the wheel to its TWBrowse.
class BrowseWidget : public QWidget {
  public:
    BrowseWidget(TWBrowse& owner, QWidget* parent) : QWidget(parent), owner_(&owner) {
        setFocusPolicy(Qt::WheelFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter dc(this);
        if (owner_) owner_->Paint(dc);
    }
    void resizeEvent(QResizeEvent*) override {
        if (owner_) owner_->ReSize();
    }
    void showEvent(QShowEvent*) override {
        // The size is snapped to whole lines only on the first show after the window is created.
        if (owner_ && owner_->firstShow_) {
            owner_->firstShow_ = false;
            owner_->AdjustSize();
        }
    }
    void focusInEvent(QFocusEvent*) override {
        if (owner_) owner_->GotFocus();
    }
    void focusOutEvent(QFocusEvent*) override {
        if (owner_) owner_->LostFocus();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!owner_) return e->ignore();
        int nChar = 0;
        // Backspace is passed as character 8. Other keys pass a character only when their text is
        // one character that becomes one byte through fromQ.
        if (e->key() == Qt::Key_Backspace) {
            nChar = 8;
        } else if (e->text().size() == 1) {
            const std::string bytes = fromQ(e->text());
            if (bytes.size() == 1) nChar = static_cast<unsigned char>(bytes[0]);
        }
        if (owner_->KeyDown(e->key(), nChar)) {
            e->accept();
        } else {
            e->ignore();  // the dialog gets it (Escape closes, Enter presses the default)
        }
    }
    void wheelEvent(QWheelEvent* e) override {
        if (!owner_) return e->ignore();
        // Wheel deltas are added up and turned into steps of 120. A delta of 240 gives two steps,
        // while a delta of 60 is kept until the next one makes 120.
        owner_->wheelRest_ += e->angleDelta().y();
        const int steps = owner_->wheelRest_ / 120;
        owner_->wheelRest_ -= steps * 120;
        if (steps != 0) owner_->MouseWheel(steps, (e->buttons() & Qt::MiddleButton) != 0);
        e->accept();
    }

  public:
    TWBrowse* owner_;  // null once the control let go of its window
};

// Takes the clicks before the control's generic callbacks see them: the row moves first, then
// the click callbacks run.
class BrowseMouse : public QObject {
  public:
    BrowseMouse(TWBrowse& owner, QObject* parent) : QObject(parent), owner_(&owner) {}

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (!owner_ ||
            (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)) {
            return false;
        }
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint p = m->position().toPoint();
        if (e->type() == QEvent::MouseButtonDblClick) {
            if (m->button() == Qt::LeftButton) owner_->LDblClick(p.y(), p.x());
        } else if (m->button() == Qt::LeftButton) {
            owner_->LButtonDown(p.y(), p.x());
        } else if (m->button() == Qt::RightButton) {
            owner_->RButtonDown(p.y(), p.x());
        }
        // Presses and double clicks are swallowed here, so the widget itself never receives them.
        return true;
    }

  public:
    TWBrowse* owner_;  // null once the control let go of its window
};

// --- creation

TWBrowse::TWBrowse(TWindow& owner, int nId, BrowseParams params)
    : TControl(owner, nId),
      cAlias(std::move(params.cAlias)),
      aHeaders(std::move(params.aHeaders)),
      aColSizes(std::move(params.aColSizes)),
      aActions(std::move(params.aActions)),
      bLine(std::move(params.bLine)),
      lHScroll(params.lHScroll),
      nClrForeHead(systemColor(QPalette::ButtonText)),
      nClrForeFocus(systemColor(QPalette::HighlightedText)),
      nClrBackFocus(systemColor(QPalette::Highlight)) {
    // Negative colours mean the palette's colours: textColor() and paneColor() fall back to Text
    // and Base.
    nClrText = params.nClrFore;
    nClrPane = params.nClrBack;
    bChange = std::move(params.bChange);
    bLDblClick = std::move(params.bLDblClick);
    bLClicked = std::move(params.bLClicked);
    bRClicked = std::move(params.bRClicked);
    bWhen = std::move(params.bWhen);
    bValid = std::move(params.bValid);
    cMsg = std::move(params.cMsg);
    oFont = params.oFont ? *params.oFont : TFont::New("Segoe UI", 0, -13);
    // By default the browse shows a work area: the named one, or the one current now.
    if (cAlias != "ARRAY") oSource = workAreaSource(cAlias);
}

TWBrowse::~TWBrowse() {
    release();
}

void TWBrowse::release() {
    // The window may outlive the control (a dialog deleted later): it must not call back.
    if (widget_) widget_->owner_ = nullptr;
    // Both the widget and the event filter drop their pointer, since either may still deliver an
    // event after the control is gone.
    if (mouse_) mouse_->owner_ = nullptr;
}

TWBrowse* TWBrowse::ReDefine(int nId, TWindow& oDlg, BrowseParams params) {
    return makeControl<TWBrowse>(oDlg, nId, std::move(params));
}

TWBrowse* TWBrowse::New(int nTop, int nLeft, int nWidth, int nHeight, TWindow& oWnd,
                        BrowseParams params) {
    auto* brw = makeControl<TWBrowse>(oWnd, TControl::nInitID++, std::move(params));
    brw->nTop = nTop, brw->nLeft = nLeft;
    brw->nBottom = nTop + nHeight, brw->nRight = nLeft + nWidth;
    if (QWidget* parent = oWnd.clientWidget()) {
        // The window is created and shown at once only when the owner already has a client widget.
        brw->create(parent, QRect(nLeft, nTop, nWidth, nHeight));
        brw->hWnd->show();
    }
    return brw;
}

QWidget* TWBrowse::createWidget(QWidget* parent) {
    // An earlier window is let go first. The buffer is dropped, and firstShow_ lets AdjustSize run
    // on the first show.
    release();
    auto* w = new BrowseWidget(*this, parent);
    widget_ = w;
    bmpBuffer = QImage();
    bufferValid_ = false;
    firstShow_ = true;
    return w;
}

void TWBrowse::afterCreate() {
    // The scroll bars are made after the generic event wiring so that clicks on them never
    // count as clicks on a row.
    oVScroll = new RowScrollBar(Qt::Vertical, hWnd);
    oVScroll->setFocusPolicy(Qt::NoFocus);
    // The vertical range starts at 1 to 1 and is set to the real row count by Stabilize or
    // Refresh.
    oVScroll->setRange(1, 1);
    QObject::connect(oVScroll.data(), &QAbstractSlider::actionTriggered, hWnd,
                     [this](int action) { VScroll(action, oVScroll->sliderPosition()); });
    if (lHScroll) {
        oHScroll = new RowScrollBar(Qt::Horizontal, hWnd);
        oHScroll->setFocusPolicy(Qt::NoFocus);
        QObject::connect(oHScroll.data(), &QAbstractSlider::actionTriggered, hWnd,
                         [this](int action) { HScroll(action, oHScroll->sliderPosition()); });
    }
    mouse_ = new BrowseMouse(*this, hWnd);
    hWnd->installEventFilter(mouse_);
    hWnd->setFont(qFont());
    layoutScrollBars();
    // With a source in place, the first layout and drawing happen now, through Stabilize.
    if (oSource) Stabilize(false);
}

void TWBrowse::detach() {
    TControl::detach();
    release();
    bmpBuffer = QImage();
    bufferValid_ = false;
}

QFont TWBrowse::qFont() const {
    return oFont ? oFont->qFont() : QFont();
}

int TWBrowse::textColor() const {
    return nClrText >= 0 ? nClrText : systemColor(QPalette::Text);
}

int TWBrowse::paneColor() const {
    return nClrPane >= 0 ? nClrPane : systemColor(QPalette::Base);
}

void TWBrowse::SetSource(std::shared_ptr<BrowseSource> source) {
    oSource = std::move(source);
    nRowPos = 1;
    Stabilize(false);
}

void TWBrowse::SetArray(std::vector<BrowseLine> aList) {
    aArray = std::move(aList);
    cAlias = "ARRAY";
    if (!bLine) {
        bLine = [this]() -> BrowseLine {
            // The default line builder shows aArray at the 1-based nAt and an empty line when nAt
            // is outside the array. nAt is 0 for an empty array.
            if (nAt < 1 || nAt > static_cast<long>(aArray.size())) return {};
            return aArray[static_cast<size_t>(nAt - 1)];
        };
    }
    nAt = aArray.empty() ? 0 : 1;
    SetSource(
        std::make_shared<ArraySource>(nAt, [this] { return static_cast<long>(aArray.size()); }));
}

// --- geometry

int TWBrowse::nLineHeight() const {
    // The line height is the font height plus one. The header adds one more pixel for the
    // separator line that drawHeader draws at its bottom.
    return QFontMetrics(qFont()).height() + 1;
}

int TWBrowse::nHeaderHeight() const {
    return aHeaders.empty() ? 0 : nLineHeight() + 1;
}

int TWBrowse::clientWidth() const {
    if (!hWnd) return 0;
    return hWnd->width() - (oVScroll ? oVScroll->sizeHint().width() : 0);
}

int TWBrowse::clientHeight() const {
    if (!hWnd) return 0;
    return hWnd->height() - (oHScroll ? oHScroll->sizeHint().height() : 0);
}

int TWBrowse::nRowCount() const {
    // Only whole lines count, so a partial line at the bottom is left as pane.
    return std::max(0, (clientHeight() - nHeaderHeight()) / nLineHeight());
}

int TWBrowse::nUsableWidth() const {
    // The fixed room of kScrollBarRoom is reserved here whatever the real scroll bar width is.
    // Columns stop where this width ends.
    return hWnd ? hWnd->width() - kScrollBarRoom : 0;
}

int TWBrowse::rowTop(int nLine) const {
    return nHeaderHeight() + (nLine - 1) * nLineHeight();
}

std::vector<int> TWBrowse::effectiveSizes() const {
    const size_t nCols = std::max(aHeaders.size(), aColSizes.size());
    // Columns beyond aColSizes take their title's width plus the indent and clip margin.
    std::vector<int> sizes(nCols, 0);
    const QFontMetrics fm(qFont());
    for (size_t i = 0; i < nCols; ++i) {
        if (i < aColSizes.size()) {
            sizes[i] = aColSizes[i];
        } else {  // a title without a width: as wide as its title
            sizes[i] = fm.horizontalAdvance(toQString(aHeaders[i])) + 2 * kTextIndent + kCellClip;
        }
    }
    // A trailing width of 0 is dropped when its title is blank. Otherwise it fills the rest: with
    // a usable width of 500 and other columns of 120 and 200, it becomes 180, and it becomes 0 if
    // the others already exceed it.
    if (!sizes.empty() && sizes.back() == 0) {
        const bool emptyTitle = aHeaders.size() == nCols && trimBlanks(aHeaders.back()).empty();
        if (emptyTitle) {
            sizes.pop_back();
        } else {
            int others = 0;
            for (size_t i = 0; i + 1 < sizes.size(); ++i) others += sizes[i];
            sizes.back() = std::max(0, nUsableWidth() - others);
        }
    }
    return sizes;
}

namespace {

// The columns in the order they are drawn: the frozen ones, then from nColPos on.
std::vector<int> displayOrder(size_t nCols, int nFreeze, int nColPos) {
    std::vector<int> order;
    const int n = static_cast<int>(nCols);
    // For example, nFreeze = 1, nColPos = 4 and 6 columns give the order 1, 4, 5, 6.
    for (int c = 1; c <= std::min(nFreeze, n); ++c) order.push_back(c);
    for (int c = std::max(nColPos, nFreeze + 1); c <= n; ++c) order.push_back(c);
    return order;
}

}  // namespace

int TWBrowse::nAtCol(int nX) const {
    const auto sizes = effectiveSizes();
    int x = 0;
    for (int c : displayOrder(sizes.size(), nFreeze, nColPos)) {
        const int w = sizes[static_cast<size_t>(c - 1)];
        // A width of 0 or 1 hides a column. The same skip and the same stop at nUsableWidth are
        // used by drawing and hit-testing, so the two agree.
        if (w <= 1) continue;
        if (x >= nUsableWidth()) break;
        if (nX >= x && nX < x + w) return c;
        x += w;
    }
    return 0;
}

bool TWBrowse::IsColVisible(int nCol) const {
    const auto sizes = effectiveSizes();
    int x = 0;
    for (int c : displayOrder(sizes.size(), nFreeze, nColPos)) {
        const int w = sizes[static_cast<size_t>(c - 1)];
        if (w <= 1) continue;
        if (x >= nUsableWidth()) return false;
        if (c == nCol) return true;
        x += w;
    }
    return false;
}

QRect TWBrowse::AdjustEdit(int nCol) const {
    const auto sizes = effectiveSizes();
    int x = 0;
    for (int c : displayOrder(sizes.size(), nFreeze, nColPos)) {
        const int w = sizes[static_cast<size_t>(c - 1)];
        if (w <= 1) continue;
        if (x >= nUsableWidth()) break;
        if (c == nCol)
            return QRect(x, rowTop(nRowPos), std::min(w, nUsableWidth() - x), nLineHeight());
        x += w;
    }
    return {};
}

Justify TWBrowse::justifyOf(int nCol) const {
    const size_t i = static_cast<size_t>(nCol - 1);
    if (i >= aJustify.size()) return Justify::Left;
    // A boolean entry means right when true and left when false. A text entry means centre only
    // for "C" or "c", and any other text means left.
    if (const bool* right = std::get_if<bool>(&aJustify[i])) {
        return *right ? Justify::Right : Justify::Left;
    }
    const std::string& s = std::get<std::string>(aJustify[i]);
    return (s == "C" || s == "c") ? Justify::Center : Justify::Left;
}

QFont TWBrowse::fontOf(int nCol) const {
    return bFont ? bFont(nCol).qFont() : qFont();
}

// --- painting

bool TWBrowse::ensureBuffer() {
    if (!hWnd) return false;
    const qreal dpr = hWnd->devicePixelRatioF();
    const QSize size(std::max(1, clientWidth()), std::max(1, clientHeight()));
    // The buffer is kept in device pixels. A change of size or pixel ratio makes a new image and
    // marks it for a full redraw.
    if (bmpBuffer.isNull() || bmpBuffer.size() != size * dpr) {
        bmpBuffer = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
        bmpBuffer.setDevicePixelRatio(dpr);
        bufferValid_ = false;
    }
    return true;
}

void TWBrowse::updateWidget() {
    if (hWnd) hWnd->update(0, 0, clientWidth(), clientHeight());
}

void TWBrowse::Paint(QPainter& dc) {
    if (!ensureBuffer()) return;
    // The whole grid is rebuilt only when the buffer is invalid. Otherwise the image is copied as
    // it stands.
    if (!bufferValid_) DrawBrowse();
    dc.drawImage(0, 0, bmpBuffer);
}

void TWBrowse::clearLines(QPainter& dc, int nFrom, int nTo) {
    if (nFrom > nTo) return;
    const int top = rowTop(nFrom);
    const int height = (nTo - nFrom + 1) * nLineHeight();
    if (hBkgBmp) {
        dc.save();
        dc.setClipRect(0, top, clientWidth(), height);
        // With a background picture, the cleared lines show the matching part of the picture
        // stretched over the client area.
        dc.drawPixmap(0, 0, clientWidth(), clientHeight(), *hBkgBmp);
        dc.restore();
    } else {
        dc.fillRect(0, top, clientWidth(), height, toQColor(paneColor()));
    }
}

void TWBrowse::DrawBrowse() {
    if (!ensureBuffer()) return;
    QPainter dc(&bmpBuffer);
    // Background: the picture when there is one, else the pane colour (also below the lines).
    if (hBkgBmp) {
        dc.drawPixmap(0, 0, clientWidth(), clientHeight(), *hBkgBmp);
    } else {
        dc.fillRect(0, 0, clientWidth(), clientHeight(), toQColor(paneColor()));
    }
    drawHeader(dc);
    const int nLines = nRowCount();
    int line = 0;
    if (oSource && nLines > 0 && oSource->onRow()) {
        // Stepping back nRowPos - 1 rows reaches the first visible row. If only 2 rows lie above
        // while nRowPos is 5, skip returns -2, nRowPos becomes 3 and offset -2. After 5 lines are
        // drawn, offset is 2, and skip(-2) returns to the current row.
        nRowPos = std::clamp(nRowPos, 1, nLines);
        // From the row nRowPos - 1 above the current one, as far as there are rows above it.
        const long up = -oSource->skip(-(nRowPos - 1));
        nRowPos = static_cast<int>(up) + 1;
        long offset = -up;
        line = 1;
        for (;;) {
            drawRow(dc, line, line == nRowPos);
            if (line == nLines || oSource->skip(1) != 1) break;
            ++offset;
            ++line;
        }
        oSource->skip(-offset);  // back on the current row
    }
    // Lines below the last row get background, or the whole area does when there are no rows.
    clearLines(dc, line + 1, nLines);
    bufferValid_ = true;
    updateWidget();
}

void TWBrowse::drawHeader(QPainter& dc) {
    if (aHeaders.empty()) return;
    const int h = nLineHeight();
    const int w = clientWidth();
    const int half = h / 2;
    // The header background is two vertical gradients, the upper half and then the lower half.
    gradientStrip(dc, 0, half, 0, w, QColor(254, 254, 255), QColor(232, 236, 246));
    gradientStrip(dc, half, h - half, 0, w, QColor(212, 219, 237), QColor(222, 227, 244));
    const QPalette& pal = QGuiApplication::palette();
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Light);
    dc.fillRect(0, h, w, 1, shadow);  // the line between the header and the rows
    const auto sizes = effectiveSizes();
    int x = 0;
    for (int c : displayOrder(sizes.size(), nFreeze, nColPos)) {
        const int cw = sizes[static_cast<size_t>(c - 1)];
        if (cw <= 1) continue;
        if (x >= nUsableWidth()) break;
        // Sunken outline with a raised inner edge (an etched frame).
        const QRect r(x, 0, cw, h);
        dc.setPen(shadow);
        dc.drawLine(r.left(), r.top(), r.right() - 1, r.top());
        dc.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
        dc.setPen(light);
        dc.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        dc.drawLine(r.right(), r.top(), r.right(), r.bottom());
        dc.setPen(light);
        dc.drawLine(r.left() + 1, r.top() + 1, r.right() - 2, r.top() + 1);
        dc.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 2);
        dc.setPen(shadow);
        dc.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
        dc.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
        const size_t i = static_cast<size_t>(c - 1);
        if (i < aHeaders.size()) {
            dc.save();
            dc.setClipRect(QRect(x, 0, std::max(0, cw - kCellClip), h));
            dc.setFont(fontOf(c));
            dc.setPen(toQColor(nClrForeHead));
            const QRect text(x + kTextIndent, 0, cw - kTextIndent - kCellClip, h);
            dc.drawText(text, alignmentOf(justifyOf(c)) | Qt::TextSingleLine,
                        toQString(trimBlanks(aHeaders[i])));
            dc.restore();
        }
        // The column whose index equals nColOrder gets a small triangle at its right.
        if (c == nColOrder) drawOrderMark(dc, x, cw);
        x += cw;
    }
}

void TWBrowse::drawOrderMark(QPainter& dc, int x, int w) {
    const int h = nLineHeight();
    // The mark is an upward triangle, 8 pixels wide and 4 high, centred 10 pixels from the
    // column's right edge.
    const int cx = x + w - 10;
    const int cy = h / 2;
    const QPoint tri[3] = {QPoint(cx - 4, cy + 2), QPoint(cx + 4, cy + 2), QPoint(cx, cy - 2)};
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setPen(Qt::NoPen);
    dc.setBrush(QGuiApplication::palette().color(QPalette::Dark));
    dc.drawPolygon(tri, 3);
    dc.restore();
}

void TWBrowse::drawRow(QPainter& dc, int nLine, bool lSelected) {
    if (!bLine) return;
    const BrowseLine values = bLine();
    const int top = rowTop(nLine);
    const int h = nLineHeight();
    const bool focused = HasFocus();
    const auto sizes = effectiveSizes();
    const QColor grid = QGuiApplication::palette().color(QPalette::Dark);
    int x = 0;
    for (int c : displayOrder(sizes.size(), nFreeze, nColPos)) {
        const int w = sizes[static_cast<size_t>(c - 1)];
        if (w <= 1) continue;
        if (x >= nUsableWidth()) break;
        // In cell style only the active column of the current row is highlighted. Otherwise the
        // whole row is.
        const bool highlight = lSelected && (!lCellStyle || c == nColAct);
        // Per-cell colour blocks are asked only when lCellColor is set. A highlight then overrides
        // them with the focus colours.
        QColor fore = toQColor(lCellColor && bClrText ? bClrText(c, nLine) : textColor());
        QColor back = toQColor(lCellColor && bClrPane ? bClrPane(c, nLine) : paneColor());
        if (highlight) {
            fore = toQColor(nClrForeFocus);
            back = toQColor(focused ? nClrBackFocus : kUnfocusedBack);
        }
        const int cellRight = std::min(x + w, clientWidth());
        // With a background picture, ordinary cells are not filled so the picture shows through.
        if (highlight || !hBkgBmp) dc.fillRect(x, top, cellRight - x, h, back);
        const size_t i = static_cast<size_t>(c - 1);
        if (i < values.size()) {
            dc.save();
            dc.setClipRect(QRect(x, top, std::max(0, w - kCellClip), h));
            const Justify j = justifyOf(c);
            if (const std::string* text = std::get_if<std::string>(&values[i])) {
                dc.setFont(fontOf(c));
                dc.setPen(fore);
                // Text that is not left-aligned is trimmed, so padding blanks do not shift it off
                // its right or centre alignment.
                const std::string shown = j == Justify::Left ? *text : trimBlanks(*text);
                const QRect r(x + kTextIndent, top, w - kTextIndent - kCellClip, h);
                dc.drawText(r, alignmentOf(j) | Qt::TextSingleLine, toQString(shown));
            } else {
                const QPixmap& pic = std::get<QPixmap>(values[i]);
                const QSize ps = pic.deviceIndependentSize().toSize();
                int px = x + kTextIndent;
                if (j == Justify::Right) px = x + w - kCellClip - ps.width();
                if (j == Justify::Center) px = x + (w - ps.width()) / 2;
                dc.drawPixmap(px, top + (h - ps.height()) / 2, pic);
            }
            dc.restore();
        }
        if (lCellLines) {
            dc.fillRect(x + w - 1, top, 1, h, grid);
            dc.fillRect(x, top + h - 1, w, 1, grid);
        }
        x += w;
    }
}

void TWBrowse::repaintLine(int nLine, bool lSelected) {
    if (!ensureBuffer() || nLine < 1 || nLine > nRowCount()) return;
    // An invalid buffer means a full redraw is due, which would draw this line anyway.
    if (!bufferValid_) return;  // the next paint redraws everything anyway
    QPainter dc(&bmpBuffer);
    clearLines(dc, nLine, nLine);
    drawRow(dc, nLine, lSelected);
    if (hWnd) hWnd->update(0, rowTop(nLine), clientWidth(), nLineHeight());
}

void TWBrowse::scrollLines(int nLines) {
    if (!ensureBuffer() || !bufferValid_) return;
    const int rows = nRowCount();
    const int lh = nLineHeight();
    const int top = rowTop(1);
    const int count = rows - std::abs(nLines);
    // A shift of the whole screen or more copies nothing. The caller's full redraw or line repaint
    // fills the screen.
    if (count <= 0) return;
    const qreal dpr = bmpBuffer.devicePixelRatio();
    const int from = nLines > 0 ? top + nLines * lh : top;
    const int to = nLines > 0 ? top : top - nLines * lh;
    const QImage part =
        bmpBuffer.copy(QRect(QPoint(0, from) * dpr, QSize(clientWidth(), count * lh) * dpr));
    QPainter dc(&bmpBuffer);
    dc.drawImage(QPoint(0, to), part);
    updateWidget();
}

void TWBrowse::GotFocus() {
    // The current line is redrawn because drawRow picks the focus colour or the unfocused gray by
    // HasFocus().
    if (hasRows()) repaintLine(nRowPos, true);
}

void TWBrowse::LostFocus() {
    if (hasRows()) repaintLine(nRowPos, true);
}

void TWBrowse::ReSize() {
    layoutScrollBars();
    bufferValid_ = false;
    const int rows = nRowCount();
    // A smaller window keeps the current row on screen by moving it to the last whole line.
    if (rows > 0 && nRowPos > rows) nRowPos = rows;
    if (hWnd) hWnd->update();
}

void TWBrowse::AdjustSize() {
    if (!hWnd) return;
    const int lh = nLineHeight();
    const int fixed = nHeaderHeight() + (oHScroll ? oHScroll->sizeHint().height() : 0);
    const int rest = (hWnd->height() - fixed) % lh;
    // A leftover under 4 pixels is kept. With lines of 17 pixels, 18 fixed and a height of 200,
    // the leftover is 12, which rounds up by 5 to 205 (11 whole lines).
    if (hWnd->height() <= fixed || rest < 4) return;
    // Off by 4 pixels or more: to the nearest whole number of lines.
    const int height = rest * 2 >= lh ? hWnd->height() + (lh - rest) : hWnd->height() - rest;
    hWnd->resize(hWnd->width(), height);
}

void TWBrowse::layoutScrollBars() {
    if (!hWnd) return;
    const int w = hWnd->width();
    const int h = hWnd->height();
    const int sbw = oVScroll ? oVScroll->sizeHint().width() : 0;
    const int sbh = oHScroll ? oHScroll->sizeHint().height() : 0;
    if (oVScroll) oVScroll->setGeometry(w - sbw, 0, sbw, h - sbh);
    if (oHScroll) oHScroll->setGeometry(0, h - sbh, w - sbw, sbh);
    // The horizontal range runs from 1 to the number of columns, since its value is nColPos.
    if (oHScroll)
        oHScroll->setRange(1, std::max<int>(1, static_cast<int>(effectiveSizes().size())));
}

void TWBrowse::syncScrollBars() {
    // VScroll and HScroll return at once while syncing_ is set, so setting the bars here never
    // moves the rows again.
    syncing_ = true;
    if (oVScroll && oSource) {
        const long pos = nKeyPos_;
        // The maximum is raised when the key position passes it, so the value is not clamped below
        // the real position.
        if (pos > oVScroll->maximum()) oVScroll->setMaximum(static_cast<int>(pos));
        oVScroll->setValue(static_cast<int>(std::max(1L, pos)));
        oVScroll->setSliderPosition(static_cast<int>(std::max(1L, pos)));
    }
    if (oHScroll) {
        oHScroll->setValue(nColPos);
        oHScroll->setSliderPosition(nColPos);
    }
    syncing_ = false;
}

void TWBrowse::afterMove() {
    syncScrollBars();
    if (bChange) bChange();
}

void TWBrowse::navigated() {
    if (bNavigated) bNavigated(*this);
}

// --- moving

bool TWBrowse::hasRows() const {
    return oSource && oSource->onRow();
}

long TWBrowse::Skip(long n) {
    return oSource ? oSource->skip(n) : 0;
}

void TWBrowse::GoUp() {
    if (!hasRows() || nRowCount() == 0) return;
    repaintLine(nRowPos, false);
    // At the first row the move fails. The line is drawn selected again and bChange is not called.
    if (oSource->skip(-1) != -1) {
        repaintLine(nRowPos, true);
        return;
    }
    --nKeyPos_;
    if (nRowPos > 1) {
        --nRowPos;
    } else {
        scrollLines(-1);
    }
    repaintLine(nRowPos, true);
    afterMove();
}

void TWBrowse::GoDown() {
    if (!hasRows() || nRowCount() == 0) return;
    repaintLine(nRowPos, false);
    if (oSource->skip(1) != 1) {
        repaintLine(nRowPos, true);
        return;
    }
    ++nKeyPos_;
    if (nRowPos < nRowCount()) {
        ++nRowPos;
    } else {
        scrollLines(1);
    }
    repaintLine(nRowPos, true);
    afterMove();
}

void TWBrowse::PageDown() {
    const int lines = std::max(1, nRowCount());
    if (!hasRows()) return;
    const long moved = oSource->skip(lines);
    if (moved == 0) return;
    nKeyPos_ += moved;
    // A forward move of less than a page means the end was reached. The screen line moves down by
    // the rows moved, capped at the last line, instead of scrolling a whole page.
    if (moved < lines) nRowPos = std::min(nRowPos + static_cast<int>(moved), lines);
    DrawBrowse();
    afterMove();
}

void TWBrowse::PageUp() {
    const int lines = std::max(1, nRowCount());
    if (!hasRows()) return;
    const long moved = oSource->skip(-lines);
    if (moved == 0) return;
    nKeyPos_ += moved;
    if (-moved < lines) nRowPos = 1;
    DrawBrowse();
    afterMove();
}

void TWBrowse::GoTop() {
    if (!hasRows()) return;
    if (oSource->skip(-1) == 0 && nRowPos == 1) return;  // already there
    oSource->goTop();
    nKeyPos_ = 1;
    nRowPos = 1;
    DrawBrowse();
    afterMove();
}

void TWBrowse::GoBottom() {
    if (!hasRows()) return;
    const long atEnd = oSource->skip(1) == 0;
    // The current row goes on the last screen line, or on line nLen_ when there are fewer rows
    // than lines.
    const int target = static_cast<int>(std::min<long>(std::max(1, nRowCount()), nLen_));
    if (atEnd && nRowPos == target) return;  // already there
    oSource->goBottom();
    nKeyPos_ = nLen_;
    nRowPos = std::max(1, target);
    DrawBrowse();
    afterMove();
}

void TWBrowse::GoLeft() {
    if (!lHScroll) return;
    if (lCellStyle) {
        if (nColAct <= 1) return;
        --nColAct;
        // A column that moved out of sight and is not frozen becomes the first scrolling column.
        if (!IsColVisible(nColAct) && nColAct > nFreeze) nColPos = nColAct;
    } else {
        if (nColPos <= nFreeze + 1 || nColPos <= 1) return;
        --nColPos;
    }
    DrawBrowse();
    syncScrollBars();
    if (bColChange) bColChange();
}

void TWBrowse::GoRight() {
    if (!lHScroll) return;
    const auto sizes = effectiveSizes();
    const int nCols = static_cast<int>(sizes.size());
    // A trailing stretched column is never the only one shown.
    const bool stretched =
        !aColSizes.empty() && aColSizes.back() == 0 && static_cast<int>(aColSizes.size()) == nCols;
    const int lastFirst = stretched ? nCols - 1 : nCols;
    if (lCellStyle) {
        if (nColAct >= nCols) return;
        ++nColAct;
        while (!IsColVisible(nColAct) && nColPos < std::min(nColAct, lastFirst)) ++nColPos;
    } else {
        if (nColPos >= lastFirst) return;
        ++nColPos;
    }
    DrawBrowse();
    syncScrollBars();
    if (bColChange) bColChange();
}

// Screen line for a current row at position pos of nLen rows: the position itself within the
// first screenful, else the kept line, low enough that the screen is full down to the last row.
static int chooseLine(long pos, long nLen, int nRowPos, int lines) {
    if (nLen <= 0 || lines <= 0) return 1;
    if (pos <= lines || nLen <= lines) return static_cast<int>(std::max(1L, pos));
    const long fill = lines - (nLen - pos);
    return static_cast<int>(std::clamp<long>(std::max<long>(nRowPos, fill), 1, lines));
}

void TWBrowse::Stabilize(bool lFocus) {
    if (!oSource) return;
    // The source is read afresh, then its length and key position, before the line is chosen.
    oSource->resync();
    const long nLen = oSource->logicLen();
    nLen_ = nLen;
    nKeyPos_ = oSource->keyNo();
    if (oVScroll) {
        syncing_ = true;
        oVScroll->setRange(1, static_cast<int>(std::max(1L, nLen)));
        syncing_ = false;
    }
    nRowPos = chooseLine(nKeyPos_, nLen, nRowPos, nRowCount());
    DrawBrowse();
    syncScrollBars();
    if (bChange) bChange();
    if (lFocus) SetFocus();
}

void STABILIZE(TWBrowse& oBrw) {
    oBrw.Stabilize();
}

void TWBrowse::Refresh() {
    // Refresh re-reads length and position without resync and keeps nRowPos, which DrawBrowse
    // clamps. Unlike Stabilize, it calls no bChange.
    if (oSource && oVScroll) {
        syncing_ = true;
        nLen_ = oSource->logicLen();
        nKeyPos_ = oSource->keyNo();
        oVScroll->setRange(1, static_cast<int>(std::max(1L, nLen_)));
        syncing_ = false;
    }
    DrawBrowse();
    syncScrollBars();
}

void TWBrowse::ShowMoved(long moved, int nLine) {
    nKeyPos_ = std::max(0L, nKeyPos_ + moved);
    const int lines = std::max(1, nRowCount());
    const long line = nLine > 0 ? nLine : nRowPos + moved;
    nRowPos = line >= 1 && line <= lines ? static_cast<int>(line) : (moved > 0 ? lines : 1);
    DrawBrowse();
    afterMove();
}

void TWBrowse::SetFocus() {
    TControl::SetFocus();
}

bool TWBrowse::HasFocus() const {
    return hWnd && hWnd->hasFocus();
}

// --- input

bool TWBrowse::KeyDown(int nKey, int nChar) {
    // The navigation keys end a typed search text whether the row moved or not.
    switch (nKey) {
        case Qt::Key_Up:
            GoUp();
            navigated();
            return true;
        case Qt::Key_Down:
            GoDown();
            navigated();
            return true;
        case Qt::Key_PageUp:
            PageUp();
            navigated();
            return true;
        case Qt::Key_PageDown:
            PageDown();
            navigated();
            return true;
        case Qt::Key_Home:
            GoTop();
            navigated();
            return true;
        case Qt::Key_End:
            GoBottom();
            navigated();
            return true;
        case Qt::Key_Left:
            GoLeft();
            navigated();
            return true;
        case Qt::Key_Right:
            GoRight();
            navigated();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (bLDblClick) {
                // Enter acts as a double click at (0, 0) when there is a double-click block.
                // Otherwise it goes to the dialog.
                bLDblClick(0, 0);
                return true;
            }
            return false;
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            break;
    }
    // Any other key goes to bKeyChar as a character. If bKeyChar does not take it, the key passes
    // to the parent.
    if (nChar != 0 && bKeyChar && bKeyChar(nChar)) return true;
    return false;
}

void TWBrowse::LButtonDown(int nRow, int nCol) {
    SetFocus();
    // A click in the header runs that column's action, if it has one, and moves no row.
    if (nRow < nHeaderHeight()) {
        const int c = nAtCol(nCol);
        if (c > 0 && static_cast<size_t>(c) <= aActions.size() && aActions[c - 1]) {
            aActions[c - 1]();
        }
        return;
    }
    const int line = (nRow - nHeaderHeight()) / nLineHeight() + 1;
    if (hasRows() && line >= 1 && line <= nRowCount()) {
        const int col = nAtCol(nCol);
        const bool cellMoved = lCellStyle && col > 0 && col != nColAct;
        if (line != nRowPos || cellMoved) {
            repaintLine(nRowPos, false);
            // The move is by the difference of lines. nRowPos follows what the source really
            // moved, so a click below the last row stops on the last row.
            const long moved = oSource->skip(line - nRowPos);
            nRowPos += static_cast<int>(moved);
            nKeyPos_ += moved;
            if (cellMoved) nColAct = col;
            repaintLine(nRowPos, true);
            if (moved != 0) afterMove();
            if (cellMoved && bColChange) bColChange();
        }
    }
    if (bLClicked) bLClicked(nRow, nCol);
}

void TWBrowse::RButtonDown(int nRow, int nCol) {
    // bLClicked is held aside so the row moves without firing the left-click block. The block is
    // put back before bRClicked runs.
    auto clicked = std::move(bLClicked);
    bLClicked = nullptr;
    LButtonDown(nRow, nCol);
    bLClicked = std::move(clicked);
    if (bRClicked) bRClicked(nRow, nCol);
}

void TWBrowse::LDblClick(int nRow, int nCol) {
    if (nRow < nHeaderHeight() || !hasRows()) return;
    // The second press of a double click may come only as the double click: move first.
    int line = (nRow - nHeaderHeight()) / nLineHeight() + 1;
    if (line != nRowPos) {
        auto clicked = std::move(bLClicked);
        bLClicked = nullptr;
        LButtonDown(nRow, nCol);
        bLClicked = std::move(clicked);
    }
    // If the row still differs after the move, the click was below the last row, and no double
    // click is reported.
    if (line != nRowPos) return;  // below the last row: no row there
    if (bLDblClick) bLDblClick(nRow, nCol);
}

void TWBrowse::MouseWheel(int nSteps, bool lMiddleDown) {
    for (int i = 0; i < std::abs(nSteps); ++i) {
        if (nSteps > 0) {
            // A wheel step with the middle button held moves a page. Without it, a step moves one
            // row.
            lMiddleDown ? PageUp() : GoUp();
        } else {
            lMiddleDown ? PageDown() : GoDown();
        }
        navigated();
    }
}

void TWBrowse::VScroll(int nAction, int nThumbPos) {
    if (syncing_) return;
    switch (nAction) {
        case QAbstractSlider::SliderSingleStepSub:
            GoUp();
            navigated();
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            GoDown();
            navigated();
            break;
        case QAbstractSlider::SliderPageStepSub:
            PageUp();
            navigated();
            break;
        case QAbstractSlider::SliderPageStepAdd:
            PageDown();
            navigated();
            break;
        case QAbstractSlider::SliderToMinimum:
            GoTop();
            navigated();
            break;
        case QAbstractSlider::SliderToMaximum:
            GoBottom();
            navigated();
            break;
        case QAbstractSlider::SliderMove:
            // Dragging the thumb jumps with keyGoto. The key position is clamped to 1 to nLen_,
            // and the screen line is chosen as Stabilize chooses it.
            if (hasRows() && nThumbPos != nKeyPos_) {
                oSource->keyGoto(nThumbPos);
                nKeyPos_ = std::clamp<long>(nThumbPos, 1, std::max(1L, nLen_));
                nRowPos = chooseLine(nKeyPos_, nLen_, nRowPos, nRowCount());
                DrawBrowse();
                afterMove();
            }
            break;
        default:
            break;
    }
    syncScrollBars();
}

void TWBrowse::HScroll(int nAction, int nThumbPos) {
    if (syncing_) return;
    switch (nAction) {
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderPageStepSub:
            GoLeft();
            break;
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderPageStepAdd:
            GoRight();
            break;
        case QAbstractSlider::SliderMove: {
            // The thumb is reached one column at a time. The loop stops when GoRight or GoLeft no
            // longer moves, for example at lastFirst.
            while (nColPos < nThumbPos) {
                const int before = nColPos;
                GoRight();
                if (nColPos == before) break;
            }
            while (nColPos > nThumbPos) {
                const int before = nColPos;
                GoLeft();
                if (nColPos == before) break;
            }
            break;
        }
        default:
            break;
    }
    // The bars are set back to the true state, which may differ from where the thumb was dropped.
    syncScrollBars();
}

}  // namespace velt
