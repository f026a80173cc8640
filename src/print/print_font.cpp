// Layouts are kept per font under the text's 8-bit bytes, so that a text seen before costs one
// look-up, not even a conversion to Unicode. A layout holds one line without wrapping, left to
// right as the painter lays text out; drawn at its baseline it hands the painter the same glyphs
// and places that drawText would. When a font holds kMaxLayouts it drops them all and starts
// over: simple, and a report whose texts are all different costs about what it did before.
#include "print/print_font.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include "ui/qtext.h"

namespace velt {

PrintFont::PrintFont(const QFont& font)
    : font_(font),
      metrics_(font),
      ascent_(metrics_.ascent()),
      height_(metrics_.height()),
      marksBlanks_(font.underline() || font.strikeOut() || font.overline()) {}

PrintFont::~PrintFont() = default;

const QTextLayout* PrintFont::layout(const std::string& text) const {
    if (auto found = layouts_.find(text); found != layouts_.end()) return found->second.get();
    if (text.empty()) return nullptr;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return nullptr;
    if (layouts_.size() >= kMaxLayouts) layouts_.clear();
    auto layout = std::make_unique<QTextLayout>(qs(text), font_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);  // keeps the glyphs after endLayout, for drawing
    layout->beginLayout();
    QTextLine line = layout->createLine();
    layout->endLayout();
    // A text the line does not hold whole is kept as none: it goes the plain way every time.
    if (!line.isValid() || line.textLength() != layout->text().size()) layout.reset();
    return layouts_.emplace(text, std::move(layout)).first->second.get();
}

double PrintFont::width(const std::string& text) const {
    if (const QTextLayout* l = layout(text)) return l->lineAt(0).horizontalAdvance();
    return text.empty() ? 0.0 : metrics_.horizontalAdvance(qs(text));
}

void PrintFont::draw(QPainter& painter, QPointF origin, const std::string& text) const {
    if (const QTextLayout* l = layout(text)) {
        // The layout's origin is the top of its line; the line's ascent is the font's.
        l->draw(&painter, QPointF(origin.x(), origin.y() - l->lineAt(0).ascent()));
    } else if (!text.empty()) {
        painter.drawText(origin, qs(text));
    }
}

}  // namespace velt
