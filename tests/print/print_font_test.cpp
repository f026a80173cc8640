// A printer font measures and draws its texts from layouts it keeps. What reaches the page must
// be what QPainter::drawText gives, byte for byte in the page file, whatever the font and the
// text, the first time and from the kept layout, and after the font has started over.
#include "print/print_font.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPicture>
#include <functional>
#include <string>
#include <vector>

#include "ui/qtext.h"

namespace velt::test {
namespace {

QByteArray pictureOf(const QFont& font, const std::function<void(QPainter&)>& draw) {
    QPicture picture;
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(Qt::black);
    draw(painter);
    painter.end();
    return QByteArray(picture.data(), static_cast<qsizetype>(picture.size()));
}

QFont deviceFont(const char* family, bool bold = false, bool italic = false, bool underline = false,
                 bool strikeOut = false) {
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(83);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Drawn twice, as a page repeats a text: once laid out, once from the kept layout.
void expectDrawnAsThePainterWould(const PrintFont& font, const std::string& text,
                                  const std::string& what) {
    const QPointF origin(120.25, 300 + QFontMetricsF(font.font()).ascent());
    const QPointF next = origin + QPointF(0, 100);
    const QByteArray painter = pictureOf(font.font(), [&](QPainter& p) {
        p.drawText(origin, qs(text));
        p.drawText(next, qs(text));
    });
    const QByteArray ours = pictureOf(font.font(), [&](QPainter& p) {
        font.draw(p, origin, text);
        font.draw(p, next, text);
    });
    EXPECT_EQ(ours, painter) << what;
    EXPECT_DOUBLE_EQ(font.width(text), QFontMetricsF(font.font()).horizontalAdvance(qs(text)))
        << what;
}

TEST(PrintFontTest, DrawsAndMeasuresEveryTextAsThePainterWould) {
    const std::vector<std::pair<const char*, QFont>> fonts = {
        {"plain", deviceFont("Liberation Sans")},
        {"bold italic", deviceFont("Liberation Sans", true, true)},
        {"underlined", deviceFont("Liberation Sans", false, false, true)},
        {"struck out", deviceFont("Liberation Sans", false, false, false, true)},
        {"fixed pitch", deviceFont("Liberation Mono")},
    };
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"kerned capitals", "AVANTI Tyre WAVY"},
        {"leading blanks", "     12,50"},
        {"trailing blanks", "ERGOLINE 1     "},
        {"8-bit letters", "Citt\xE0 \x80 5 \x93ok\x94"},
        {"ligatures", "office fi"},
        {"a tab", "A\tB"},
        {"empty", ""},
    };
    for (const auto& [fontName, qfont] : fonts) {
        PrintFont font(qfont);
        for (const auto& [textName, text] : texts)
            expectDrawnAsThePainterWould(font, text, std::string(fontName) + ", " + textName);
    }
}

TEST(PrintFontTest, AFontThatStartsOverStillDrawsAndMeasuresRight) {
    PrintFont font(deviceFont("Liberation Sans"));
    const std::string first = "TOTALE";
    const double width = font.width(first);
    for (size_t i = 0; i <= PrintFont::kMaxLayouts; ++i) font.width("T" + std::to_string(i));
    EXPECT_DOUBLE_EQ(font.width(first), width);
    expectDrawnAsThePainterWould(font, first, "after starting over");
}

}  // namespace
}  // namespace velt::test
