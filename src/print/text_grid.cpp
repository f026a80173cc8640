// The text grid. Positions are whole grid cells converted to device pixels of the printer
// at hand; the shared row is in pixels so that callers can mix grid lines with their own
// drawing. Justified lines are drawn word by word with the extra room shared among the gaps.
#include "print/text_grid.h"

#include <algorithm>

#include "util/date.h"
#include "util/text.h"

namespace velt {

namespace {
// The state is process-wide, so every TPrinter shares one row, line feed, margin and last text
// end. A new page must reset the row with SETPROW(0) or printing continues from the previous
// page's position.
struct GridState {
    int row = 0;
    int lineFeed = 1;
    int margin = kStartMargin;
    int lastEnd = 0;  // pixel just after the last text printed
};

// A function-local static is built on first use, so the margin starts at kStartMargin before any
// call to printMargin.
GridState& grid() {
    static GridState state;
    return state;
}

// Integer division. For example, nVertRes 6600 gives a line of 100 pixels, and any remainder below
// the last grid line is never reached.
int lineHeight(const TPrinter& p) {
    return p.nVertRes() / kGridLines;
}
// The column is a double so that half columns (centring on nLen / 2) land between cells. For
// example, col 15 on a 4800-pixel width gives 900; fractions are truncated.
int colX(const TPrinter& p, double col) {
    return static_cast<int>(col * p.nHorzRes() / kGridColumns);
}

// Only blanks count as space here; tabs and line ends stay in the text.
std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::string rtrimmed(const std::string& s) {
    size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// Runs of blanks count as one gap, so leading, trailing or doubled blanks never yield empty words.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}
}  // namespace

int printMargin(std::optional<int> nMargin) {
    if (nMargin) grid().margin = *nMargin;
    return grid().margin;
}

int SETPROW(std::optional<int> nRow) {
    if (nRow) grid().row = *nRow;
    return grid().row;
}

int PFEED(std::optional<int> nLines) {
    if (nLines) grid().lineFeed = *nLines;
    return grid().lineFeed;
}

void PRINTTXT(const std::vector<std::string>& aTexts, TPrinter& oPrn, const PrintTxtOptions& o) {
    GridState& g = grid();
    const int line = lineHeight(oPrn);
    if (g.row == 0)
        g.row = 2 * line;
    else if (!o.nCol)
        g.row += g.lineFeed * line;
    if (aTexts.empty()) return;
    std::string text;
    for (size_t i = 0; i < aTexts.size(); ++i) text += (i ? " " : "") + aTexts[i];
    // The joined text goes through O2A before measuring, so widths are taken on the converted
    // text.
    text = O2A(text);
    const int margin = g.margin;
    const int W = oPrn.nHorzRes();
    // With margin 5, nCol 10 and a width of 4800, x is colX(15) = 900.
    int x = o.nCol && *o.nCol == 0 ? g.lastEnd : colX(oPrn, o.nCol.value_or(0) + margin);
    std::optional<int> width;
    if (o.nWidth) width = colX(oPrn, *o.nWidth);
    const int bkMode = o.nBkClr ? kOpaque : kTransparent;
    const int bkClr = o.nBkClr.value_or(0xFFFFFF);
    // The paragraph marks are removed from what is printed and measured. text keeps them so the
    // justify branch can tell a paragraph's last line.
    const std::string shown(text.begin(), std::remove(text.begin(), text.end(), kEndOfParagraph));
    const int textWidth = oPrn.GetTextWidth(shown, o.oFont);
    if (o.lRight) {
        // Without nLen, the right end sits as many columns past x as the text has characters.
        const int len = o.nLen.value_or(static_cast<int>(shown.size()));
        const int right = x + colX(oPrn, len);
        oPrn.Say(g.row, right, shown, o.oFont, std::nullopt, o.nClr, bkMode, say_align::kRight,
                 bkClr);
        g.lastEnd = right;
        return;
    }
    if (o.lCentre) {
        const int centre = o.nLen ? x + colX(oPrn, *o.nLen / 2.0) : W / 2;
        oPrn.Say(g.row, centre, shown, o.oFont, std::nullopt, o.nClr, bkMode, say_align::kCentre,
                 bkClr);
        // lastEnd is estimated as the centre plus half the measured width, so a following nCol 0
        // text starts just after it.
        g.lastEnd = centre + textWidth / 2;
        return;
    }
    if (o.lJustify) {
        const bool lastLine = !text.empty() && text.back() == kEndOfParagraph;
        const std::string t = trimmed(shown);
        // Without a width, the line runs to the column that mirrors the left margin, e.g. 75 with
        // margin 5.
        const int end = width ? x + *width : colX(oPrn, kGridColumns - margin);
        std::vector<std::string> w = words(t);
        const int natural = oPrn.GetTextWidth(t, o.oFont);
        // The text is spread only when it has at least two words and is narrower than the room.
        // Otherwise, and on a last line, it falls through to plain left printing.
        if (!lastLine && w.size() > 1 && natural < end - x) {
            const int blank = oPrn.GetTextWidth(" ", o.oFont);
            int wordsWidth = 0;
            for (const auto& word : w) wordsWidth += oPrn.GetTextWidth(word, o.oFont);
            // For example, 1000 pixels of room and three words totalling 700 give a gap of 150.
            // The gap is never narrower than one blank.
            const double gap = static_cast<double>(end - x - wordsWidth) / (w.size() - 1);
            double at = x;
            for (const auto& word : w) {
                oPrn.Say(g.row, static_cast<int>(at), word, o.oFont, std::nullopt, o.nClr, bkMode,
                         say_align::kLeft, bkClr);
                at += oPrn.GetTextWidth(word, o.oFont) + std::max<double>(gap, blank);
            }
            g.lastEnd = end;
            return;
        }
        oPrn.Say(g.row, x, t, o.oFont, width, o.nClr, bkMode, say_align::kLeft, bkClr);
        g.lastEnd = x + oPrn.GetTextWidth(t, o.oFont);
        return;
    }
    oPrn.Say(g.row, x, shown, o.oFont, width, o.nClr, bkMode, say_align::kLeft, bkClr);
    // lastEnd stops at the clip width when the text is wider than it.
    g.lastEnd = x + (width ? std::min(*width, textWidth) : textWidth);
}

std::string MEMOADJ(const std::string& cText) {
    std::string out;
    for (size_t i = 0; i < cText.size(); ++i) {
        // The mark goes before the line end, which itself is kept. For CRLF it goes before the CR
        // only, so "a\r\nb" becomes "a", mark, "\r\nb", mark.
        if (cText[i] == '\r' && i + 1 < cText.size() && cText[i + 1] == '\n')
            out += kEndOfParagraph;
        else if (cText[i] == '\n' && (i == 0 || cText[i - 1] != '\r'))
            out += kEndOfParagraph;
        out += cText[i];
    }
    return out + kEndOfParagraph;
}

std::vector<std::string> AMEMOLINE(const std::string& cText, TPrinter& oPrn,
                                   std::optional<int> nLen, const TFont* oFont) {
    const std::string text = O2A(cText);
    // With margin 5 the default is 70 columns. avail turns them into pixels the same way colX
    // does.
    const int len = nLen.value_or(kGridColumns - 2 * grid().margin);
    const int avail = len * oPrn.nHorzRes() / kGridColumns;
    auto fits = [&](const std::string& piece) {
        return oPrn.GetTextWidth(rtrimmed(piece), oFont) <= avail;
    };
    std::vector<std::string> lines;
    size_t pos = 0;
    const size_t n = text.size();
    while (pos < n) {
        const std::string rest = text.substr(pos);
        size_t lf = rest.find('\n');
        // The candidate runs up to and including the next newline, so a hard break is never passed
        // over.
        long whole =
            lf == std::string::npos ? static_cast<long>(rest.size()) : static_cast<long>(lf + 1);
        long k = whole;
        while (k > 0 && !fits(rest.substr(0, k))) k -= 10;
        if (k < 0) k = 0;
        while (k < whole && fits(rest.substr(0, k + 1))) ++k;
        if (k == 0) k = 1;  // not even one letter fits: cut it anyway, never loop
        const std::string piece = rest.substr(0, k);
        size_t end = piece.find('\n');
        // A hard line end within the piece ends the line there: the CR is dropped, the mark is
        // added, and reading resumes after the newline.
        if (end != std::string::npos) {
            size_t cut = end > 0 && piece[end - 1] == '\r' ? end - 1 : end;
            lines.push_back(rtrimmed(piece.substr(0, cut)) + kEndOfParagraph);
            pos += end + 1;
            continue;
        }
        // At the end of the text, or when a blank follows the piece, the break falls on that
        // boundary and the blank is skipped.
        if (pos + k >= n || rest[k] == ' ') {
            lines.push_back(rtrimmed(piece));
            pos += k + (pos + k < n ? 1 : 0);
            continue;
        }
        // A blank at position 0 does not count as a break point, so a single long word is cut
        // where the width ends.
        size_t blank = piece.rfind(' ');
        if (blank != std::string::npos && blank > 0) {
            lines.push_back(piece.substr(0, blank));
            pos += blank;  // the blank begins the next line
        } else {
            lines.push_back(piece);
            pos += k;
        }
    }
    // The final line always carries the mark, so PRINTTXT never justifies the last line of a text.
    if (!lines.empty() && (lines.back().empty() || lines.back().back() != kEndOfParagraph))
        lines.back() += kEndOfParagraph;
    return lines;
}

void PRINTLINE(TPrinter& oPrn, std::optional<int> nCol, int nLen, const TPen* oPen) {
    const int line = lineHeight(oPrn);
    const int margin = grid().margin;
    if (!nCol) {
        // Without a column, the rule spans from the left margin to the same distance from the
        // right edge, 2 pixels below the next grid line.
        const int left = colX(oPrn, margin);
        const int y = grid().row + line + 2;
        oPrn.Line(y, left, y, oPrn.nHorzRes() - left, oPen);
        return;
    }
    const int left = colX(oPrn, *nCol + margin);
    const int y = grid().row + line;
    oPrn.Line(y, left, y, left + colX(oPrn, nLen), oPen);
}

void PRINTVLINE(TPrinter& oPrn, int nCol, int nLines, const TPen* oPen) {
    const int line = lineHeight(oPrn);
    const int x = colX(oPrn, nCol + grid().margin);
    // The vertical line starts just under the current line and ends nLines lines below the row.
    oPrn.Line(grid().row + line + 2, x, grid().row + nLines * line, x, oPen);
}

void PRINTBOX(TPrinter& oPrn, int nCol, int nWidth, int nLines, const TPen* oPen) {
    const int line = lineHeight(oPrn);
    const int x = colX(oPrn, nCol + grid().margin);
    // The box's top is the next grid line and its bottom is nLines lines below the row.
    oPrn.Box(grid().row + line, x, grid().row + nLines * line, x + colX(oPrn, nWidth), oPen);
}

void SayHeader(const std::string& cTitle, TPrinter& oPrn, const TFont* oFont) {
    const int line = lineHeight(oPrn);
    const Date today = Date::today();
    // An empty date prints as eight blanks.
    const std::string date = today.isEmpty() ? std::string(8, ' ') : today.toString();
    oPrn.Say(line, colX(oPrn, 1), cTitle, oFont);
    oPrn.Say(line, oPrn.nHorzRes() / 2, date, oFont, std::nullopt, 0, kTransparent,
             say_align::kCentre);
    oPrn.Say(line, colX(oPrn, 79), "PAG. " + std::to_string(oPrn.nPage), oFont, std::nullopt, 0,
             kTransparent, say_align::kRight);
}

void SayFooter(TPrinter& oPrn, const TFont* oFont) {
    const int line = lineHeight(oPrn);
    oPrn.Say(64 * line, oPrn.nHorzRes() / 2, "- " + std::to_string(oPrn.nPage) + " -", oFont,
             std::nullopt, 0, kTransparent, say_align::kCentre);
}

}  // namespace velt
