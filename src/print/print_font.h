// A font made once for the page device, with its metrics and the texts laid out in it.
//
// Laying a text out (finding its glyphs, kerning them) costs more than drawing it, and a report
// page repeats most of its texts: dates, prices, names, column titles. So each text is laid out
// once in its font, then measured and drawn from that layout on the page file, the printer and
// the PDF alike. What the painter receives is exactly what QPainter::drawText would give it, so
// the page files and the PDF stay the same as when every text was laid out anew.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>

class QPainter;
class QTextLayout;

namespace velt {

class PrintFont {
  public:
    explicit PrintFont(const QFont& font);
    ~PrintFont();
    PrintFont(const PrintFont&) = delete;
    PrintFont& operator=(const PrintFont&) = delete;

    const QFont& font() const { return font_; }
    double ascent() const { return ascent_; }
    double height() const { return height_; }
    // Whether blanks show in this font (underlined, struck out or overlined).
    bool marksBlanks() const { return marksBlanks_; }

    // Width of a text in the program's 8-bit characters, as drawn.
    double width(const std::string& text) const;
    // Width of a Unicode text, measured without keeping its layout (a text being cut down).
    double measure(const QString& text) const { return metrics_.horizontalAdvance(text); }
    // Draws the text with its baseline starting at `origin` in this font, in the painter's pen,
    // as painter.drawText(origin, text) would.
    void draw(QPainter& painter, QPointF origin, const std::string& text) const;

    // How many layouts a font keeps before it starts over: enough for the distinct texts of a
    // long report, a dozen megabytes at most.
    static constexpr size_t kMaxLayouts = 8192;

  private:
    // The text's layout, kept for its next use; nullptr for a text one line does not simply
    // hold (control characters), which is measured and drawn the plain way.
    const QTextLayout* layout(const std::string& text) const;

    QFont font_;
    QFontMetricsF metrics_;
    double ascent_, height_;
    bool marksBlanks_;
    mutable std::unordered_map<std::string, std::unique_ptr<QTextLayout>> layouts_;
};

}  // namespace velt
