// A recorded page as a list of drawing operations. The replay sets the same painter state the
// recording had for each operation: texts leave the painter on their font and colour, lines,
// boxes and pictures set their own and put the previous ones back.
#include "print/page_drawing.h"

#include <QPainter>

#include "print/print_font.h"

namespace velt {

void PageDrawing::text(double x, double y, std::string text, const PrintFont& font, QColor colour) {
    ops_.emplace_back(
        Text{static_cast<float>(x), static_cast<float>(y), colour.rgba(), &font, std::move(text)});
}

void PageDrawing::line(const QLine& line, const QPen& pen) {
    ops_.emplace_back(Line{line, pen});
}

void PageDrawing::box(const QRect& rect, const QPen& pen) {
    ops_.emplace_back(Box{rect, pen});
}

void PageDrawing::fill(const QRectF& rect, QColor colour) {
    ops_.emplace_back(Fill{rect, colour});
}

void PageDrawing::image(const QRect& rect, const QImage& image) {
    ops_.emplace_back(Image{rect, image});
}

void PageDrawing::play(QPainter& painter) const {
    painter.save();
    // A PDF page starts on a hairline pen of the engine's own while the painter holds a default
    // pen that compares equal to the 1-pixel black pen of lines and texts, so setting that pen
    // would not reach the engine: a pen set anew from none does.
    painter.setPen(Qt::NoPen);
    const PrintFont* font = nullptr;
    QRgb colour = 0;
    bool colourSet = false;
    for (const auto& op : ops_) {
        if (const Text* t = std::get_if<Text>(&op)) {
            if (font != t->font) {
                painter.setFont(t->font->font());
                font = t->font;
            }
            if (!colourSet || colour != t->colour) {
                painter.setPen(QColor::fromRgba(t->colour));
                colour = t->colour;
                colourSet = true;
            }
            t->font->draw(painter, QPointF(t->x, t->y), t->text);
        } else if (const Line* l = std::get_if<Line>(&op)) {
            painter.save();
            painter.setPen(l->pen);
            painter.drawLine(l->line);
            painter.restore();
        } else if (const Box* b = std::get_if<Box>(&op)) {
            painter.save();
            painter.setPen(b->pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(b->rect);
            painter.restore();
        } else if (const Fill* f = std::get_if<Fill>(&op)) {
            painter.fillRect(f->rect, f->colour);
        } else if (const Image* i = std::get_if<Image>(&op)) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(i->rect, i->image);
            painter.restore();
        }
    }
    painter.restore();
}

}  // namespace velt
