// The drawing of one recorded page kept in memory, in the order it was drawn, beside its page
// file. Writing a PDF replays it directly: replaying the QPicture instead would read and check
// the file again and lay out every text anew, which costs more than writing the PDF itself.
// Texts keep the printer's font they were drawn in, whose layouts serve the replay too.
#pragma once

#include <QColor>
#include <QImage>
#include <QPen>
#include <QRect>
#include <string>
#include <variant>
#include <vector>

class QPainter;

namespace velt {

class PrintFont;

class PageDrawing {
  public:
    // Text on its baseline at (x, y); `text` is in the program's 8-bit characters. The font
    // must outlive the drawing (the printer keeps its fonts until it goes).
    void text(double x, double y, std::string text, const PrintFont& font, QColor colour);
    void line(const QLine& line, const QPen& pen);
    void box(const QRect& rect, const QPen& pen);
    void fill(const QRectF& rect, QColor colour);
    void image(const QRect& rect, const QImage& image);

    // Plays the page onto the painter, in the painter's coordinates.
    void play(QPainter& painter) const;

  private:
    // Kept small: a report page holds hundreds of texts.
    struct Text {
        float x, y;
        QRgb colour;
        const PrintFont* font;
        std::string text;
    };
    struct Line {
        QLine line;
        QPen pen;
    };
    struct Box {
        QRect rect;
        QPen pen;
    };
    struct Fill {
        QRectF rect;
        QColor colour;
    };
    struct Image {
        QRect rect;
        QImage image;
    };
    std::vector<std::variant<Text, Line, Box, Fill, Image>> ops_;
};

}  // namespace velt
