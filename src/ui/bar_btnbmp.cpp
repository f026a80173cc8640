/*
 * Draws a toolbar button made of a picture, an optional caption under it and, when it has a popup,
 * a drop-down arrow at its right. BtnWidget is the Qt window: it forwards paint, mouse and
 * activation events to its TBarBtnBmp. The button keeps two flags, lMOver and lPressed, which
 * decide the background and the picture each time it repaints. A left press only marks the button
 * pressed. The action runs on the release, and only if the press began on this button and the
 * release lands inside it. A release over the arrow strip opens the popup instead.
 */
#include "ui/bar_btnbmp.h"

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "ui/bar.h"
#include "ui/menu.h"
#include "ui/paint.h"
#include "ui/qtext.h"
#include "util/failure.h"

namespace velt {
namespace {
constexpr int kColorBtnText = 18;
constexpr int kColorGrayText = 17;

class BtnWidget : public QWidget {
  public:
    // Mouse tracking makes move events arrive with no button held, so the hover light can come on.
    // WA_Hover gives the enter and leave events that MouseMove and MouseLeave rely on.
    BtnWidget(TBarBtnBmp& button, QWidget* parent) : QWidget(parent), button_(button) {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        button_.paint(painter, rect());
    }
    void enterEvent(QEnterEvent* e) override {
        // MouseMove takes the row first, then the column, so y is passed before x.
        button_.MouseMove(e->position().toPoint().y(), e->position().toPoint().x());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        button_.MouseMove(e->position().toPoint().y(), e->position().toPoint().x());
    }
    void leaveEvent(QEvent*) override { button_.MouseLeave(); }
    bool event(QEvent* e) override {
        switch (e->type()) {
            // A modal window (a dialog chosen from a menu that dropped over the button) takes the
            // mouse without a Leave: the button is not under it any more.
            case QEvent::WindowDeactivate:
            case QEvent::Hide:
                // The button is unlit only when it is lit, which avoids a repaint on every
                // deactivation.
                if (button_.lMOver) button_.MouseLeave();
                break;
            // Back in the window: lit only when the mouse really is over the button.
            case QEvent::WindowActivate:
                if (rect().contains(mapFromGlobal(QCursor::pos())))
                    button_.MouseMove(0, 0);
                else if (button_.lMOver)
                    button_.MouseLeave();
                break;
            default:
                break;
        }
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A press only marks the button pressed and repaints it. The action waits for the release,
        // so dragging off the button before letting go cancels it.
        if (e->button() == Qt::LeftButton) button_.GoDown();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        QPoint p = e->position().toPoint();
        // The window's event loop is the last place an abandoned operation can stop.
        try {
            button_.LButtonUp(p.y(), p.x());
        } catch (const Abandon&) {
        }
    }

  private:
    TBarBtnBmp& button_;
};

}  // namespace

// The caption font defaults to Segoe UI with height -12 when the spec gives none.
TBarBtnBmp::TBarBtnBmp(TWindow& owner, const BarSpec& s)
    : TBtnBmp(owner, 0, s.cBmp1, s.cBmp2, s.bAction),
      oCaptionFont(s.oFont ? *s.oFont : TFont::New("Segoe UI", 0, -12)) {
    lGroup = s.lGroup;
    lBorder = false;
    bWhen = s.bWhen;
    cToolTip = s.cToolTip;
    cCaption = s.cCaption;
    oPopup = s.oPopup;
}

TBarBtnBmp* TBarBtnBmp::NewBar(TBar& bar, const BarSpec& s) {
    // The bar takes ownership of the button. n is the new button's index in aButtons and gives its
    // slot for GetBtnLeft and GetBtnTop.
    TBarBtnBmp* raw = bar.Add(std::make_unique<TBarBtnBmp>(bar, s));
    const int n = static_cast<int>(bar.aButtons.size()) - 1;
    // The window is created here only if the bar already has its own. Otherwise it is created
    // later with the bar's window.
    if (bar.hWnd) {
        raw->create(bar.hWnd,
                    QRect(bar.GetBtnLeft(n), bar.GetBtnTop(n), raw->Width(), bar.nBtnHeight));
        raw->hWnd->show();
    }
    // bWhen is asked once at creation. If it answers false, the button starts disabled.
    if (raw->bWhen && !raw->bWhen()) raw->Disable();
    return raw;
}

QWidget* TBarBtnBmp::createWidget(QWidget* parent) {
    return new BtnWidget(*this, parent);
}

int TBarBtnBmp::Width() const {
    // The width comes from the bar's common button width when the button is on a bar, else from
    // its own bounds. A popup adds kArrowWidth for the arrow strip.
    int base = oBar ? oBar->nBtnWidth : (nRight - nLeft);
    return base + (oPopup ? kArrowWidth : 0);
}

int TBarBtnBmp::PictureAreaWidth() const {
    return Width() - (oPopup ? kArrowWidth : 0);
}

QRect TBarBtnBmp::PictureRect() const {
    // The picture is centred in the area left of the arrow. A caption lifts it by the text height
    // divided by kCaptionLift, so the caption below has room.
    const int height = oBar ? oBar->nBtnHeight : (nBottom - nTop);
    QSize size = hBitmap1.isNull() ? QSize(0, 0) : hBitmap1.deviceIndependentSize().toSize();
    int x = (PictureAreaWidth() - size.width()) / 2;
    int y = (height - size.height()) / 2;
    if (!cCaption.empty()) {
        int textHeight = QFontMetrics(oCaptionFont.qFont()).height();
        y -= static_cast<int>(textHeight / kCaptionLift);
    }
    return QRect(x, y, size.width(), size.height());
}

void TBarBtnBmp::Press() {
    if (isEnabled() && bAction) bAction();
}

void TBarBtnBmp::GoDown() {
    if (!isEnabled()) return;
    lPressed = true;
    Refresh();
}

void TBarBtnBmp::GoUp() {
    lPressed = false;
    Refresh();
}

// GoUp runs first so the pressed look always ends. The action needs the press to have begun here,
// the button to be enabled and the release point to lie within Width() and the window height. A
// column at or past PictureAreaWidth() falls in the arrow strip and opens the popup.
void TBarBtnBmp::LButtonUp(int nRow, int nCol) {
    const bool wasPressed = lPressed;
    GoUp();
    if (!wasPressed || !isEnabled()) return;
    if (nRow < 0 || nCol < 0 || nCol >= Width() || (hWnd && nRow >= hWnd->height())) return;
    if (oPopup && nCol >= PictureAreaWidth())
        ShowPopup();
    else
        Press();
}

void TBarBtnBmp::MouseMove(int, int) {
    // The button is lit and repainted only on the first move over it. Later moves change nothing.
    if (lMOver || !isEnabled()) return;
    lMOver = true;
    Refresh();
}

void TBarBtnBmp::MouseLeave() {
    lMOver = false;
    lPressed = false;
    Refresh();
}

void TBarBtnBmp::ShowPopup() {
    if (Popup() && hWnd) Popup()->Activate(hWnd->height(), 0, hWnd);
}

void TBarBtnBmp::Enable() {
    TControl::Enable();
    Refresh();
}

void TBarBtnBmp::Disable() {
    // Both flags are cleared before disabling, so a later Enable does not show a stale lit or
    // pressed look.
    lMOver = false;
    lPressed = false;
    TControl::Disable();
    Refresh();
}

void TBarBtnBmp::Refresh() {
    if (hWnd) hWnd->update();
}

void TBarBtnBmp::paintBackground(QPainter& painter, const QRect& r) {
    painter.fillRect(r, toQColor(lMOver && isEnabled() ? TBar::kHover : TBar::kBackground));
}

void TBarBtnBmp::paint(QPainter& painter, const QRect& r) {
    const bool enabled = isEnabled();
    paintBackground(painter, r);
    // The second bitmap is the pressed picture. Without one, the normal picture is drawn one pixel
    // down and to the right to look pushed in.
    const QPixmap& normal = lPressed && !hBitmap2.isNull() ? hBitmap2 : hBitmap1;
    if (!normal.isNull()) {
        QRect at = PictureRect();
        if (lPressed && hBitmap2.isNull()) at.translate(1, 1);
        if (enabled) {
            painter.drawPixmap(at, normal);
        } else {
            // The disabled look comes from QIcon's Disabled mode, at the bitmap's own size.
            QIcon icon(normal);
            painter.drawPixmap(
                at, icon.pixmap(normal.deviceIndependentSize().toSize(), QIcon::Disabled));
        }
    }
    if (!cCaption.empty()) {
        painter.setFont(oCaptionFont.qFont());
        painter.setPen(toQColor(GETSYSCOLOR(enabled ? kColorBtnText : kColorGrayText)));
        // The caption is centred at the bottom of the picture area, two pixels above the bottom
        // edge, on one line.
        painter.drawText(QRect(0, 0, PictureAreaWidth(), r.height() - 2),
                         Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, qs(cCaption));
    }
    if (oPopup) {
        // The drop-down arrow, centred in the rightmost 13 pixels.
        const int cx = PictureAreaWidth() + kArrowWidth / 2;
        const int cy = r.height() / 2;
        QPolygon arrow;
        arrow << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(GETSYSCOLOR(enabled ? kColorBtnText : kColorGrayText)));
        painter.drawPolygon(arrow);
    }
}

}  // namespace velt
