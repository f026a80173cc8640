// The scroll bar of a list of rows: a small thumb, drawn as a raised block clearly darker than
// its groove, whose place along the bar is the current row's position among all rows. A thumb as
// long as a screenful and nearly as light as the groove reads the wrong way round (the grey groove
// is taken for the thumb), so the thumb keeps the style's minimum length and its own colour.
#pragma once

#include <QScrollBar>

namespace velt {

class RowScrollBar : public QScrollBar {
  public:
    RowScrollBar(Qt::Orientation orientation, QWidget* parent);

    // Where the thumb is drawn and taken by the mouse, in the bar's coordinates.
    QRect thumbRect() const;
    // Where the thumb may move (the bar between its arrows).
    QRect grooveRect() const;

  protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace velt
