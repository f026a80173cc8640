// The print preview. One window with a button bar, the page view and two scroll bars. The
// whole-page view fits the page to the window and pages with the vertical bar; the enlarged
// view shows a part of the page at a scale fixed by the width the window first had, and the
// bars then scroll within the page. Page files are loaded only when the page shown changes.
#include "print/preview.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "print/page_files.h"
#include "print/printer.h"
#include "ui/bar.h"
#include "ui/bar_btnbmp.h"
#include "ui/dialog.h"
#include "ui/msgbar.h"
#include "ui/qtext.h"
#include "ui/window.h"

namespace velt {

namespace {
constexpr int kBackground = 0x565656;  // RGB(86, 86, 86)
// Bar buttons are square at this size. The page label is drawn on the bar at the label offsets.
constexpr int kButtonSize = 33;
constexpr int kLabelTop = 10, kLabelLeft = 340;

// A function-local static holding the preview now running. New saves the previous value and puts
// it back, so nested previews unwind in order.
TPreview*& activePreview() {
    static TPreview* p = nullptr;
    return p;
}
}  // namespace

// ---- TMetaFile ------------------------------------------------------------------------------

TMetaFile::TMetaFile(QWidget* parent, const std::string& cFile, int pageWidth, int pageHeight)
    : QWidget(parent),
      nWidth(pageWidth),
      nHeight(pageHeight),
      nPageWidth(pageWidth),
      nPageHeight(pageHeight) {
    // Strong focus lets the view receive the key presses that it forwards through onKey.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole widget from its buffer, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetFile(cFile);
}

// An unreadable file leaves an empty picture, which paints as a white page. nLoads counts every
// load.
void TMetaFile::SetFile(const std::string& cFile) {
    hMeta = readPageFile(cFile);
    ++nLoads;
    update();
}

// The part of the page nWidth by nHeight page pixels in size, starting at (nXOrig, nYOrig), is
// stretched onto the widget. Example: a widget 495 wide showing 2480 page pixels is scaled by
// about 0.2.
void TMetaFile::paintEvent(QPaintEvent*) {
    QPixmap buffer(size());
    buffer.fill(Qt::white);
    // Without a positive shown size nothing is scaled, avoiding a division by zero, and the page
    // stays white.
    if (nWidth > 0 && nHeight > 0) {
        QPainter p(&buffer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(static_cast<double>(width()) / nWidth, static_cast<double>(height()) / nHeight);
        p.translate(-nXOrig, -nYOrig);
        p.drawPicture(0, 0, hMeta);
    }
    QPainter screen(this);
    screen.drawPixmap(0, 0, buffer);
}

void TMetaFile::keyPressEvent(QKeyEvent* e) {
    if (onKey) onKey(e->key());
}

void TMetaFile::wheelEvent(QWheelEvent* e) {
    if (onWheel) onWheel(e->angleDelta().y());
}

// The position is passed as (row, col), y first; build turns it back into QPoint(col, row).
void TMetaFile::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onClick)
        onClick(static_cast<int>(e->position().y()), static_cast<int>(e->position().x()));
}

// ---- TPreview -------------------------------------------------------------------------------

TPreview* TPreview::active() {
    return activePreview();
}

int TPreview::pageCount() const {
    return static_cast<int>(oDevice->aMeta.size());
}

std::string TPreview::pageLabel() const {
    return "Pagina: " + std::to_string(nPage) + " di " + std::to_string(pageCount());
}

// Runs the preview modally on the stack. It marks itself active, builds the window, sets the other
// windows aside and waits. It then brings those windows back, restores the outer preview and calls
// the device's End.
void TPreview::New(TPrinter& device, bool noPrint) {
    TPreview preview;
    preview.oDevice = &device;
    preview.lNoPrint = noPrint;
    QWidget* previouslyActive = QApplication::activeWindow();
    TPreview* outer = activePreview();
    activePreview() = &preview;
    preview.build();
    preview.HideAll();
    preview.oWnd->Activate("MAXIMIZED");
    // QPointer turns null if the window was destroyed during Activate. Checking visibility after
    // connecting keeps the loop from waiting for a close that has already happened.
    if (QPointer<QWidget> w = preview.oWnd->hWnd) {
        // Another window runs the program's event loop: wait here until the preview closes.
        QEventLoop loop;
        QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
        if (w && w->isVisible()) loop.exec();
    }
    preview.ShowAll();
    activePreview() = outer;
    // Both references are dropped once the window has closed, before the device is ended.
    preview.oMeta = nullptr;
    preview.oWnd.reset();
    device.End();
    if (previouslyActive) previouslyActive->activateWindow();
}

void TPreview::build() {
    TWindow::Spec spec;
    TWindow* main = TWindow::mainLoopWindow();
    std::string mainTitle = main && main->hWnd ? fromQ(main->hWnd->windowTitle()) : "";
    spec.cTitle = (mainTitle.empty() ? "" : mainTitle + " - ") + oDevice->cDocument;
    spec.cIcon = "ICONA";
    spec.nClrPane = kBackground;
    spec.nRight = 1024;
    spec.nBottom = 768;
    oWnd = TWindow::New(spec);
    TWindow& w = *oWnd;
    TMsgBar::New(w, "Anteprima di stampa");
    oBar = TBar::New(w, kButtonSize, kButtonSize);
    auto add = [&](const char* bmp, const char* tip, std::function<void()> action, bool group) {
        TBarBtnBmp::BarSpec b;
        b.cBmp1 = bmp;
        b.cToolTip = tip;
        b.bAction = std::move(action);
        b.lGroup = group;
        TBarBtnBmp::NewBar(*oBar, b);
    };
    // The buttons call CheckKey without lFromView, so Home and End from the bar always go to the
    // first and last page, even when zoomed.
    add(
        "TOP", "Prima pagina", [this] { CheckKey(Qt::Key_Home); }, false);
    add(
        "PREVIOUS", "Pagina precedente", [this] { CheckKey(Qt::Key_PageUp); }, false);
    add(
        "NEXT", "Pagina successiva", [this] { CheckKey(Qt::Key_PageDown); }, false);
    add(
        "BOTTOM", "Ultima pagina", [this] { CheckKey(Qt::Key_End); }, false);
    add(
        "ZOOM", "Zoom", [this] { Zoom(); }, true);
    if (!lNoPrint)
        add(
            "PRINT", "Stampa documento", [this] { Print(); }, true);
    // Passing true as lFromPreview keeps the window open. false opens the written PDF in the
    // viewer; true (on the next button) hands it to the mail program.
    add(
        "SAVEPDF", "Salva come PDF", [this] { oDevice->SavePDF("", true, false); }, true);
    add(
        "SENDMAIL", "Invia PDF per email", [this] { oDevice->SavePDF("", true, true); }, false);
    add(
        "EXIT", "Esci dall'anteprima di stampa", [this] { Close(); }, true);
    // The page label is painted on the bar itself; CheckKey refreshes the bar after each move so
    // the label follows nPage.
    oBar->bPainted = [this](QPainter& p) {
        QFont f(mapFace("Segoe UI"));
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(kLabelLeft, kLabelTop, 200, 20), Qt::AlignLeft | Qt::AlignTop,
                   qs(pageLabel()));
    };

    QWidget* client = w.clientWidget();
    oVScroll = new QScrollBar(Qt::Vertical, client);
    oHScroll = new QScrollBar(Qt::Horizontal, client);
    // Every slider action goes to ChkScroll, which decides on the page or origin itself;
    // setScrollBars then rewrites the bar's values.
    QObject::connect(oVScroll, &QAbstractSlider::actionTriggered,
                     [this](int action) { ChkScroll(true, action); });
    QObject::connect(oHScroll, &QAbstractSlider::actionTriggered,
                     [this](int action) { ChkScroll(false, action); });
    // With no recorded pages the view starts on an empty name, which loads as an empty picture.
    const std::string first = oDevice->aMeta.empty() ? std::string() : oDevice->aMeta.front();
    oMeta = new TMetaFile(client, first, oDevice->nHorzRes(), oDevice->nVertRes());
    oMeta->setCursor(TCursor("ZOOM").hCursor);
    // Keys arriving through the view carry lFromView, so Home and End scroll within a zoomed page
    // instead of changing pages.
    oMeta->onKey = [this](int key) { CheckKey(key, true); };
    oMeta->onWheel = [this](int delta) { ChkWheel(delta); };
    oMeta->onClick = [this](int row, int col) { Zoom(QPoint(col, row)); };
    w.bResized = [this] { Resize(); };
    w.bKeyDown = [this](int key) {
        CheckKey(key);
        return true;
    };
    w.bInit = [this] { Resize(); };
    oVScroll->show();
    oMeta->show();
}

// Lays out the view, the bars and the shown part of the page. Example for the whole page: a client
// area of 1000 by 700 and a page of 2480 by 3508 give A = 0.707. The window is wider than that, so
// the view is 495 wide, centred at x = 254.
void TPreview::Resize() {
    if (!oWnd || !oWnd->hWnd || oWnd->hWnd->isMinimized()) return;
    QWidget* client = oWnd->clientWidget();
    const int sbWidth = client->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int barHeight = oBar ? oBar->Height() : 0;
    const int statusHeight =
        oWnd->oMsgBar && oWnd->oMsgBar->hWnd ? oWnd->oMsgBar->hWnd->height() : 0;
    const int W = client->width() - sbWidth - 4;
    // When zoomed, room is kept under the view for the horizontal bar.
    int H = client->height() - barHeight - statusHeight - (lZoom ? sbWidth : 1);
    // The zoom scale rests on the width the page has before the first zoom: the window's first
    // layouts come before the window manager has made it maximised.
    if (!zoomedOnce_) nMaxWidth = W;
    const int pageW = oDevice->nHorzRes(), pageH = oDevice->nVertRes();
    // A zero page or window size leaves the layout as it was, keeping the divisions below defined.
    if (pageW <= 0 || pageH <= 0 || W <= 0 || H <= 0) return;
    const double A = static_cast<double>(pageW) / pageH;
    if (!lZoom) {
        oMeta->nWidth = pageW;
        oMeta->nHeight = pageH;
        oMeta->nXOrig = oMeta->nYOrig = 0;
        // When the window is relatively wider than the page, the height limits the view and the
        // width is derived from it; otherwise the reverse.
        if (static_cast<double>(W) / H >= A) {
            const int vw = static_cast<int>(std::lround(H * A));
            oMeta->setGeometry(2 + (W - vw) / 2, barHeight, vw, H);
        } else {
            const int vh = static_cast<int>(std::lround(W / A));
            oMeta->setGeometry(2, barHeight + (H - vh) / 2, W, vh);
        }
        oVScroll->setGeometry(client->width() - sbWidth, barHeight, sbWidth, H);
        oHScroll->hide();
    } else {
        H -= 2;
        // Page pixels shown equal window pixels times pageW / nMaxWidth, so the page's width fills
        // the first width. Example: nMaxWidth = W = 1000, pageW 2480, H 700 gives 2480 by 1736
        // shown, about half the page height. Landscape pages are divided further by
        // kLandscapeZoom.
        double shownW = static_cast<double>(W) * pageW / nMaxWidth;
        double shownH = static_cast<double>(H) * pageW / nMaxWidth;
        if (pageW > pageH) {
            shownW /= kLandscapeZoom;
            shownH /= kLandscapeZoom;
        }
        oMeta->nWidth = static_cast<int>(std::lround(shownW));
        oMeta->nHeight = static_cast<int>(std::lround(shownH));
        oMeta->setGeometry(2, barHeight, W, H);
        oHScroll->setGeometry(2, barHeight + H, W, sbWidth);
        oVScroll->setGeometry(2 + W, barHeight, sbWidth, H - 2);
        oHScroll->show();
        // A changed shown size can push the origin past the page edge, so it is pulled back in.
        clampOrigin();
    }
    setScrollBars();
    oMeta->setFocus();
    oMeta->update();
}

// Keeps the origin within 0 to the page size minus the shown size. When the shown part is larger
// than the page, the bound is 0.
void TPreview::clampOrigin() {
    oMeta->nXOrig = std::clamp(oMeta->nXOrig, 0, std::max(0, oMeta->nPageWidth - oMeta->nWidth));
    oMeta->nYOrig = std::clamp(oMeta->nYOrig, 0, std::max(0, oMeta->nPageHeight - oMeta->nHeight));
}

// Signals are blocked so that setting values cannot re-enter ChkScroll. The vertical bar is the
// page number in the whole-page view, and the two bars are the origin when zoomed.
void TPreview::setScrollBars() {
    QSignalBlocker bv(oVScroll), bh(oHScroll);
    if (!lZoom) {
        oVScroll->setRange(1, std::max(1, pageCount()));
        oVScroll->setValue(nPage);
    } else {
        oVScroll->setRange(1, std::max(1, oMeta->nPageHeight - oMeta->nHeight));
        oVScroll->setValue(oMeta->nYOrig);
        oHScroll->setRange(1, std::max(1, oMeta->nPageWidth - oMeta->nWidth));
        oHScroll->setValue(oMeta->nXOrig);
    }
    oVScroll->setPageStep(1);
    oHScroll->setPageStep(1);
    oVScroll->setSingleStep(1);
    oHScroll->setSingleStep(1);
}

// nPage counts from 1, aMeta from 0.
void TPreview::loadPage() {
    oMeta->SetFile(oDevice->aMeta[static_cast<size_t>(nPage - 1)]);
}

// Every navigation passes through here. It repaints only when the page or the origin moved, or on
// kRefresh, and reloads the page file only when the page is to change.
void TPreview::CheckKey(int nKey, bool lFromView) {
    const int last = pageCount();
    const int oldPage = nPage;
    const int oldX = oMeta->nXOrig, oldY = oMeta->nYOrig;
    const int maxY = std::max(0, oMeta->nPageHeight - oMeta->nHeight);
    const int maxX = std::max(0, oMeta->nPageWidth - oMeta->nWidth);
    bool refresh = false;
    // Clamps to 1..last and, on a real change, returns to the top of the page unless keepOrigin is
    // set. Example: on page 5 of 5, PageDown asks for 6, gets 5, and nothing is redrawn.
    auto toPage = [&](int n, bool keepOrigin = false) {
        n = std::clamp(n, 1, std::max(1, last));
        if (n != nPage) {
            nPage = n;
            if (!keepOrigin) oMeta->nYOrig = 0;
        }
    };
    switch (nKey) {
        case Qt::Key_Home:
            if (lZoom && lFromView)
                oMeta->nYOrig = 0;
            else
                toPage(1, true);
            break;
        case Qt::Key_End:
            if (lZoom && lFromView)
                oMeta->nYOrig = maxY;
            else
                toPage(last, true);
            break;
        case Qt::Key_PageUp:
            toPage(nPage - 1);
            break;
        case Qt::Key_PageDown:
            toPage(nPage + 1);
            break;
        case Qt::Key_Up:
            if (lZoom)
                oMeta->nYOrig = std::max(0, oMeta->nYOrig - kStep);
            else
                toPage(nPage - 1);
            break;
        case Qt::Key_Down:
            if (lZoom)
                oMeta->nYOrig = std::min(maxY, oMeta->nYOrig + kStep);
            else
                toPage(nPage + 1);
            break;
        case Qt::Key_Left:
            if (lZoom) oMeta->nXOrig = std::max(0, oMeta->nXOrig - kStep);
            break;
        case Qt::Key_Right:
            if (lZoom) oMeta->nXOrig = std::min(maxX, oMeta->nXOrig + kStep);
            break;
        // Sent after nPage or the origin was set directly. Since nPage then already equals
        // oldPage, the whole-page reload below depends on this flag rather than on pageChanged.
        case kRefresh:
            refresh = true;
            if (lZoom)
                clampOrigin();
            else
                nPage = std::clamp(nPage, 1, std::max(1, last));
            break;
        // Any other key changes nothing and causes no repaint.
        default:
            return;
    }
    const bool pageChanged = nPage != oldPage;
    if (!refresh && !pageChanged && oMeta->nXOrig == oldX && oMeta->nYOrig == oldY) return;
    if (pageChanged || (refresh && !lZoom)) loadPage();
    if (oBar) oBar->Refresh();
    oMeta->update();
    oMeta->setFocus();
    setScrollBars();
}

void TPreview::ChkScroll(bool lVertical, int nAction) {
    QScrollBar* bar = lVertical ? oVScroll : oHScroll;
    const int pos = bar->sliderPosition();
    switch (nAction) {
        case QAbstractSlider::SliderSingleStepSub:
            CheckKey(lVertical ? Qt::Key_Up : Qt::Key_Left);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            CheckKey(lVertical ? Qt::Key_Down : Qt::Key_Right);
            break;
        case QAbstractSlider::SliderPageStepSub:
        case QAbstractSlider::SliderPageStepAdd: {
            const bool back = nAction == QAbstractSlider::SliderPageStepSub;
            if (lVertical && !lZoom) {
                // In the whole-page view a page step jumps ten pages, for example from page 3 of
                // 25 to page 13.
                const int target = std::clamp(nPage + (back ? -10 : 10), 1, pageCount());
                if (target != nPage) {
                    nPage = target;
                    oMeta->nYOrig = 0;
                    CheckKey(kRefresh);
                }
            } else {
                CheckKey(lVertical ? (back ? Qt::Key_Up : Qt::Key_Down)
                                   : (back ? Qt::Key_Left : Qt::Key_Right));
            }
            break;
        }
        // Dragging in the whole-page view goes to the page the slider shows; when zoomed, the
        // position becomes the origin.
        case QAbstractSlider::SliderMove:
            if (lVertical && !lZoom) {
                if (pos != nPage) {
                    nPage = std::clamp(pos, 1, pageCount());
                    oMeta->nYOrig = 0;
                    CheckKey(kRefresh);
                }
            } else if (lZoom) {
                (lVertical ? oMeta->nYOrig : oMeta->nXOrig) = pos;
                CheckKey(kRefresh);
            }
            break;
        default:
            break;
    }
    // Rewriting the bars from the state puts back a slider that moved without effect, such as a
    // step past the last page.
    setScrollBars();
}

// A positive delta, the wheel turned away from the user, acts as Up.
void TPreview::ChkWheel(int nDelta) {
    if (nDelta > 0)
        CheckKey(Qt::Key_Up);
    else if (nDelta < 0)
        CheckKey(Qt::Key_Down);
}

// The view's scale is read before toggling, because Resize changes both nWidth and the widget's
// size. The click is converted to page pixels at the old scale and the new view is centred on it.
// Example: scaleX 2480/495 ≈ 5.01, a click at x = 247 gives 1238, and with 2480 shown the origin
// is -2, which is clamped to 0.
void TPreview::Zoom(std::optional<QPoint> click) {
    const double scaleX =
        oMeta->width() > 0 ? static_cast<double>(oMeta->nWidth) / oMeta->width() : 1.0;
    const double scaleY =
        oMeta->height() > 0 ? static_cast<double>(oMeta->nHeight) / oMeta->height() : 1.0;
    lZoom = !lZoom;
    // From now on nMaxWidth stays fixed, so later resizes keep the zoom scale.
    zoomedOnce_ = true;
    oMeta->setCursor(lZoom ? Qt::ArrowCursor : TCursor("ZOOM").hCursor);
    Resize();
    if (lZoom && click) {
        oMeta->nXOrig = static_cast<int>(click->x() * scaleX - oMeta->nWidth / 2.0);
        oMeta->nYOrig = static_cast<int>(click->y() * scaleY - oMeta->nHeight / 2.0);
    } else {
        oMeta->nXOrig = oMeta->nYOrig = 0;
    }
    clampOrigin();
    CheckKey(kRefresh);
}

// Walks from the active window up through its owners, setting aside each visible one other than
// the preview and recording it in hidden_.
void TPreview::HideAll() {
    QWidget* w = QApplication::activeWindow();
    if (!w) w = activeOwner();
    while (w) {
        if (w->isVisible() && w != oWnd->hWnd) {
            hidden_.push_back(w);
            setWindowAside(w);
        }
        QWidget* owner = w->parentWidget();
        w = owner ? owner->window() : nullptr;
    }
}

// Brings the windows back in reverse order of hiding, so the window that was active before comes
// back last.
void TPreview::ShowAll() {
    for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it)
        if (*it) bringWindowBack(*it);
    hidden_.clear();
}

// The wait in New ends when the window's widget is destroyed.
void TPreview::Close() {
    if (oWnd) oWnd->End();
}

}  // namespace velt
