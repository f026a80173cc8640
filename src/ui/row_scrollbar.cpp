// RowScrollBar: the arrows and the groove come from the style, the thumb is painted here. The
// page step is kept at 1 so that the style gives the thumb its minimum length whatever the
// number of rows; the owner moves by screenfuls itself on the paging actions, so the step is
// never used to move.
#include "ui/row_scrollbar.h"

#include <qdrawutil.h>

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace velt {

namespace {
// Thumb face: darker than every style's groove, lighter than the arrows' glyphs.
const QColor kThumbFace(166, 166, 166);
const QColor kThumbEdge(105, 105, 105);
}  // namespace

RowScrollBar::RowScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    setPageStep(1);
    // Every pixel is painted here: the list below does not paint under its scroll bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect RowScrollBar::thumbRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
}

QRect RowScrollBar::grooveRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, this);
}

void RowScrollBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // Everything but the thumb, as the style draws it.
    opt.subControls = QStyle::SC_All;
    opt.subControls &= ~QStyle::SC_ScrollBarSlider;
    opt.activeSubControls = QStyle::SC_None;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
    if (maximum() <= minimum() || !isEnabled()) return;  // nothing to scroll: no thumb
    const QRect thumb = thumbRect();
    if (thumb.isEmpty()) return;
    QPalette pal = palette();
    pal.setColor(QPalette::Button, kThumbFace);
    p.fillRect(thumb, kThumbFace);
    qDrawShadePanel(&p, thumb.adjusted(1, 1, -1, -1), pal, false, 1);
    p.setPen(kThumbEdge);
    p.drawRect(thumb.adjusted(0, 0, -1, -1));
}

}  // namespace velt
