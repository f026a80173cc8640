// The report engine. Everything is measured in device pixels of the report's printer: fonts are
// remade for the device (points x dpi / 72, Courier New at 0.779 of that), the margins and the
// line height follow the body font, and column widths are counted in letters "B" of it. The run
// walks the data source through four callbacks only, so a work area and a list print alike,
// and puts the source back on its row afterwards.
#include "print/report.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>

#include "print/printers.h"
#include "util/convert.h"
#include "util/date.h"
#include "util/format.h"

namespace velt {

namespace {
// The last three letters of "Courier New" print larger than other faces at the same height.
constexpr double kCourierScale = 0.779;
// Marks a column whose width was not given: ColumnWidth then measures the longest shown value
// instead of multiplying a letter count by the width of "B".
constexpr int kNoSize = -1;
// Columns wider than the page print in fonts made smaller until they fit, but never below this
// share of their size; beyond it the last columns are narrowed at the line's end.
constexpr double kSmallestFit = 0.8;

// Upper-cases byte by byte; the cast to unsigned char keeps std::toupper defined for bytes above
// 127. Used so alignment words and face names compare without regard to case.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Any other word, the empty string included, gives left alignment.
int alignOfWord(const std::string& word) {
    std::string w = upper(word);
    if (w == "RIGHT") return line_align::kRight;
    if (w == "CENTER" || w == "CENTRE") return line_align::kCentre;
    return line_align::kLeft;
}

// Line alignment to the device's Say alignment.
int devicePad(int align) {
    // Any alignment other than right or centre, unknown values included, becomes a left Say.
    return align == line_align::kRight    ? say_align::kRight
           : align == line_align::kCentre ? say_align::kCentre
                                          : say_align::kLeft;
}

// A nil value prints as nothing. An empty picture means a plain conversion to text; otherwise
// TRANSFORM formats the value.
std::string shownText(const Value& v, const std::string& picture) {
    if (v.isNil()) return {};
    if (!picture.empty()) return TRANSFORM(v, picture);
    return CVALTOCHAR(v);
}

// Who is printing a block's lines now (so the header callback can call SayHdr).
TRLine*& currentBlock() {
    // Set by SayBlock while it evaluates its lines, so a line made by TReport::Hdr knows which
    // block to print for. SayBlock saves and restores the previous value, so nesting unwinds
    // correctly.
    static TRLine* block = nullptr;
    return block;
}
}  // namespace

// ---- TRLine ---------------------------------------------------------------------------------

TRLine::TRLine(TReport& rpt, std::vector<LineFn> titles, std::vector<LineFn> lines,
               std::vector<std::string> pictures, std::optional<int> size, bool total,
               const std::string& cAlign, int nFont, bool footer)
    : oRpt(&rpt),
      aTitle(std::move(titles)),
      aLine(std::move(lines)),
      lTotal(total),
      lFooter(footer) {
    // The alignment word is overridden by the type of a single-line column: numbers go right and
    // dates centre. The line callback is called here, at construction, so its data must already be
    // readable.
    int align = alignOfWord(cAlign);
    if (aLine.size() == 1 && aLine[0]) {
        Value v = aLine[0]();
        if (v.isNumber()) align = line_align::kRight;
        if (v.isDate()) align = line_align::kCentre;
    }
    // Only the first picture is kept, and it serves every line of the column.
    std::string picture = pictures.empty() ? std::string() : pictures.front();
    aPicture.assign(aLine.size(), picture);
    // Sized to the longer of lines and titles, so both SayTitle and Say can index it by row.
    aAlign.assign(std::max(aLine.size(), aTitle.size()), align);
    aTitleFont.assign(aTitle.size(), 1);
    aFont.assign(aLine.size(), [nFont] { return nFont; });
    aClrText.assign(aLine.size(), [] { return 0; });
    // A size of 0 means the full line width from the left margin, as for the header, title and
    // footer blocks. No size becomes kNoSize; any other value is a count of letters.
    if (size && *size == 0) {
        nCol = rpt.nLeftMargin;
        nSize = rpt.nLineWidth;
    } else {
        nSize = size ? *size : kNoSize;
    }
}

// Title lines stack one line height apart, starting at nRow, all in colour 0.
void TRLine::SayTitle(int nRow) {
    TReport& r = *oRpt;
    for (size_t i = 0; i < aTitle.size(); ++i) {
        std::string text = shownText(aTitle[i](), "");
        const int align = i < aAlign.size() ? aAlign[i] : line_align::kLeft;
        r.oDevice->Say(nRow + static_cast<int>(i) * r.nLineHeight, nCol, text,
                       &r.font(aTitleFont[i]), nSize, 0, kTransparent, devicePad(align));
    }
}

void TRLine::Say(int nRow) {
    TReport& r = *oRpt;
    for (size_t i = 0; i < aLine.size(); ++i) {
        Value v = aLine[i]();
        // An empty date prints nothing, but its row is still reserved, since SayData advances by
        // the column with most lines.
        if (v.isDate() && v.date().isEmpty()) continue;
        const int align = i < aAlign.size() ? aAlign[i] : line_align::kLeft;
        r.oDevice->Say(nRow + static_cast<int>(i) * r.nLineHeight, nCol, shownText(v, aPicture[i]),
                       &r.font(aFont[i]()), nSize, aClrText[i](), kTransparent, devicePad(align));
    }
}

void TRLine::SayBlock() {
    TReport& r = *oRpt;
    TRLine* previous = currentBlock();
    currentBlock() = this;
    for (size_t i = 0; i < aLine.size(); ++i) {
        std::string text = shownText(aLine[i](), aPicture[i]);
        const int align = i < aAlign.size() ? aAlign[i] : line_align::kLeft;
        // Empty text is not drawn, yet the row still advances; a Hdr line, which returns empty,
        // therefore still takes one row of the block.
        if (!text.empty())
            r.oDevice->Say(r.nRow, nCol, text, &r.font(aFont[i]()), nSize, aClrText[i](),
                           kTransparent, devicePad(align));
        r.nRow += r.nLineHeight;
    }
    currentBlock() = previous;
}

void TRLine::SayTotal(int nRow) {
    TReport& r = *oRpt;
    // The running sum prints with the first picture, the first title font and the first alignment.
    const std::string picture = aPicture.empty() ? std::string() : aPicture[0];
    const int titleFont = aTitleFont.empty() ? 1 : aTitleFont[0];
    r.oDevice->Say(nRow, nCol, shownText(Value(nTotal), picture), &r.font(titleFont), nSize, 0,
                   kTransparent, devicePad(aAlign.empty() ? line_align::kLeft : aAlign[0]));
}

void TRLine::SayHdr(const std::string& cText) {
    TReport& r = *oRpt;
    TPrinter& dev = *r.oDevice;
    // The header and title print at the top margin; the footer prints two top margins above the
    // device bottom, e.g. 6600 − 2 × 91 = 6418.
    const int row = lFooter ? dev.nVertRes() - 2 * r.nTopMargin : r.nTopMargin;
    const Date today = Date::today();
    // An empty date is replaced by 8 spaces so the centred field keeps a width.
    const std::string date = today.isEmpty() ? std::string(8, ' ') : today.toString();
    const TFont& f = r.font(1);
    // Three Says at the same row across the full line width: text left, date centred, page number
    // right.
    dev.Say(row, r.nLeftMargin, cText, &f, r.nLineWidth, 0, kTransparent, say_align::kLeft);
    dev.Say(row, r.nLeftMargin, date, &f, r.nLineWidth, 0, kTransparent, say_align::kCentre);
    dev.Say(row, r.nLeftMargin, "PAG. " + std::to_string(dev.nPage), &f, r.nLineWidth, 0,
            kTransparent, say_align::kRight);
}

// ---- TRGroup --------------------------------------------------------------------------------

TRGroup::TRGroup(TReport& rpt, LineFn group, LineFn footer, std::function<int()> font, bool eject)
    : oRpt(&rpt),
      bGroup(std::move(group)),
      bFooter(std::move(footer)),
      bFont(font ? std::move(font) : [] { return 1; }),
      lEject(eject) {}

void TRGroup::Say(bool lAtEnd) {
    TReport& r = *oRpt;
    // StartLine may first break the page, so the footer always lands on a page with room for it.
    if (bFooter) {
        r.StartLine();
        r.oDevice->Say(r.nRow, r.nLeftMargin, shownText(bFooter(), ""), &r.font(bFont()),
                       r.nLineWidth, 0, kTransparent, say_align::kLeft);
    }
    if (r.bEndGroup) r.bEndGroup();
    if (bFooter) {
        // In a summary the first EndLine runs only for the footer printed at the end; a second one
        // follows only when the page still has room.
        if (!r.lSummary || lAtEnd) r.EndLine();
        if (!r.NeedNewPage()) r.EndLine();
    }
    // A page is never ejected after the final group footer.
    if (lEject && !lAtEnd) r.EndPage(false);
}

// ---- TReport --------------------------------------------------------------------------------

TReport::TReport(const ReportSpec& spec) : aFontSpec(spec.aFont), lSummary(spec.lSummary) {
    // Guarantees at least one font, so font(1) always has an entry.
    if (aFontSpec.empty()) aFontSpec.push_back(ReportFont{});
    // A device from the spec is only borrowed; otherwise the report owns one and remembers the
    // preview flag, which decides at the end of Activate between Preview and End.
    if (spec.oDevice) {
        oDevice = spec.oDevice;
    } else {
        ownDevice_ = std::make_unique<TPrinter>(spec.cDocument, spec.lPreview);
        oDevice = ownDevice_.get();
        lPreview = spec.lPreview;
    }
    // Fonts must exist before SetGeometry, because margins and line height are taken from font 1.
    AdjustFont();
    source = workAreaReportSource();
    nAt = 1;
    SetGeometry();
    // The header, title and footer are full-width blocks (size 0); only the footer is flagged as a
    // footer, which moves its SayHdr row to the page bottom.
    oHeader = std::make_unique<TRLine>(*this, std::vector<LineFn>{}, spec.aHeader,
                                       std::vector<std::string>{}, 0, false, spec.cHeaderAlign);
    oTitle = std::make_unique<TRLine>(*this, std::vector<LineFn>{}, spec.aTitle,
                                      std::vector<std::string>{}, 0, false, spec.cTitleAlign);
    oFooter =
        std::make_unique<TRLine>(*this, std::vector<LineFn>{}, spec.aFooter,
                                 std::vector<std::string>{}, 0, false, spec.cFooterAlign, 1, true);
}

TReport::~TReport() = default;

LineFn TReport::Hdr(std::string cTitle) {
    // Evaluated inside SayBlock, this prints the title, date and page at the block's fixed row;
    // outside any block it only returns empty.
    return [title = std::move(cTitle)]() -> Value {
        if (TRLine* block = currentBlock()) block->SayHdr(title);
        return Value(std::string());
    };
}

void TReport::AdjustFont(double nScale) {
    aFont_.clear();
    // Before the device opens, the program-wide 600 dpi stands in for its vertical resolution.
    const int dpi = oDevice->isOpen() ? oDevice->nLogPixelY() : kPrinterDpi;
    for (const ReportFont& f : aFontSpec) {
        const bool courier = upper(f.cFaceName) == "COURIER NEW";
        // E.g. 10 pt at 600 dpi is 83.33 px; Courier New takes 0.779 of it, 64.9, rounded to 65
        // and passed negated.
        const double px =
            std::abs(f.nPoints) * dpi / 72.0 * (courier ? kCourierScale : 1.0) * nScale;
        TFont d = TFont::New(f.cFaceName, f.nWidth, -static_cast<int>(std::lround(px)), f.lBold,
                             f.lItalic, f.lUnderline, f.lStrikeOut);
        aFont_.push_back(d);
    }
}

void TReport::SetGeometry() {
    // The margin is 1.1 × the height of font 1, truncated: a height of 83 gives 91. Line height
    // equals it; the left margin is two "B" widths on each side of the line.
    nTopMargin = static_cast<int>(1.1 * fontHeight(1));
    nLeftMargin = 2 * GetTextWidth("B");
    nLineHeight = nTopMargin;
    nLineWidth = oDevice->nHorzRes() - 2 * nLeftMargin;
    nRow = nTopMargin;
    // Rerun after every font change, so the full-width blocks follow the new margins.
    for (TRLine* block : {oHeader.get(), oTitle.get(), oFooter.get()}) {
        if (!block) continue;
        block->nCol = nLeftMargin;
        block->nSize = nLineWidth;
    }
}

const TFont& TReport::font(int n) const {
    assert(!aFont_.empty());
    // Font numbers are 1-based; any number out of range falls back to font 1.
    const size_t i = n >= 1 && static_cast<size_t>(n) <= aFont_.size() ? n - 1 : 0;
    return aFont_[i];
}

int TReport::fontHeight(int n) const {
    // aFont_ is emptied when Activate returns, and these helpers then return 0.
    return aFont_.empty() ? 0 : font(n).nHeight;
}

int TReport::GetTextWidth(const std::string& cText, int nFont) const {
    return aFont_.empty() ? 0 : oDevice->GetTextWidth(cText, &font(nFont));
}

int TReport::nStdLineHeight() const {
    return static_cast<int>(1.1 * fontHeight(1));
}

TRLine& TReport::AddColumn(std::vector<LineFn> aTitle, std::vector<LineFn> aLine,
                           std::vector<std::string> aPicture, std::optional<int> nSize,
                           bool lTotalCol, const std::string& cAlign, std::optional<int> nFont) {
    // Columns are held by unique_ptr, so the returned reference stays valid when more columns are
    // added. An empty alignment becomes LEFT and a missing font becomes 1.
    aColumns.push_back(std::make_unique<TRLine>(
        *this, std::move(aTitle), std::move(aLine), std::move(aPicture), nSize, lTotalCol,
        cAlign.empty() ? "LEFT" : cAlign, nFont.value_or(1)));
    // Any total column turns on the grand-total line, which Activate drops again when cGrandTotal
    // is empty.
    if (lTotalCol) lTotal = true;
    return *aColumns.back();
}

TRGroup& TReport::AddGroup(LineFn bGroup, LineFn bFooter, std::function<int()> bFont, bool lEject) {
    aGroups.push_back(std::make_unique<TRGroup>(*this, std::move(bGroup), std::move(bFooter),
                                                std::move(bFont), lEject));
    return *aGroups.back();
}

void TReport::SetColTitFont(int nFont) {
    // Affects only the columns added so far; later ones keep title font 1.
    for (auto& c : aColumns) std::fill(c->aTitleFont.begin(), c->aTitleFont.end(), nFont);
}

void TReport::SetArray(std::size_t nCount) {
    // Replaces the data source with a counter over rows 1..count. bRec returns 0 for an empty
    // array, which Activate treats as no rows.
    const long count = static_cast<long>(nCount);
    source.bRec = [this, count]() -> long { return count == 0 ? 0 : nAt; };
    source.bGoTo = [this](long n) { nAt = n; };
    source.bGoTop = [this] { nAt = 1; };
    // The counter moves before the check, so it may be left outside the range: with 3 rows,
    // skipping from row 3 leaves nAt at 4 and returns 0, ending the run.
    source.bSkip = [this, count](long n) -> long {
        nAt += n;
        return nAt >= 1 && nAt <= count ? n : 0;
    };
}

int TReport::ColumnWidth(const TRLine& c) const {
    const int b = GetTextWidth("B");
    int width = 0;
    // Every line callback is evaluated on the current row and the longest text's byte count is
    // used.
    if (c.nSize == kNoSize) {
        size_t longest = 0;
        for (size_t i = 0; i < c.aLine.size(); ++i)
            longest = std::max(longest, shownText(c.aLine[i](), c.aPicture[i]).size());
        width = b * static_cast<int>(longest);
    } else {
        const bool dateColumn = !c.aLine.empty() && c.aLine[0]().isDate();
        // A date column gets at least 8 letters: a size of 5 becomes 8 widths of "B".
        width = b * (dateColumn && c.nSize <= 7 ? 8 : c.nSize);
    }
    // A title wider than the data widens the column.
    for (size_t i = 0; i < c.aTitle.size(); ++i)
        width = std::max(width, GetTextWidth(shownText(c.aTitle[i](), ""), c.aTitleFont[i]));
    return width;
}

bool TReport::ColumnsFit() const {
    const int b = GetTextWidth("B");
    // One "B" separates neighbouring columns; starting one "B" left of the margin leaves no gap
    // before the first column. E.g. widths 400 and 300, "B" 50, margin 100: end = 50 + 450 + 350 =
    // 850.
    int end = nLeftMargin - b;
    for (const auto& c : aColumns) end += b + ColumnWidth(*c);
    return end <= nLeftMargin + nLineWidth;
}

void TReport::FitColumns() {
    if (aColumns.empty() || ColumnsFit()) return;
    // One device pixel of font 1 at a time, so the smallest fonts that fit are found.
    const int natural = fontHeight(1);
    // E.g. natural 83 px gives a floor of ceil(66.4) = 67, so scales 82/83 down to 67/83 are
    // tried. If none fits, the fonts stay at the last scale tried and AdjColumns narrows the
    // overflow.
    const int smallest = static_cast<int>(std::ceil(natural * kSmallestFit));
    for (int px = natural - 1; px >= smallest && px > 0; --px) {
        AdjustFont(static_cast<double>(px) / natural);
        SetGeometry();
        if (ColumnsFit()) return;
    }
}

void TReport::AdjColumns() {
    const int b = GetTextWidth("B");
    const int right = nLeftMargin + nLineWidth;
    int next = nLeftMargin;
    for (auto& cp : aColumns) {
        TRLine& c = *cp;
        const int width = ColumnWidth(c);
        c.nCol = next;
        c.nSize = width;
        // A column crossing the right edge is cut to the space left, down to 0; every column after
        // it starts further right and is cut to 0 too.
        if (c.nCol + c.nSize > right) c.nSize = std::max(0, right - c.nCol);
        next = c.nCol + c.nSize + b;
    }
}

void TReport::InitGroups() {
    // Takes each key at the first row, after bGoTop, so that row triggers no group break.
    for (auto& g : aGroups) g->cValue = g->bGroup();
}

bool TReport::ChkGroups(bool lAtEnd) {
    bool printed = false;
    for (auto& g : aGroups) {
        Value key = g->bGroup();
        // Only operator== is needed. Every group whose key changed prints its footer, in the order
        // groups were added, and takes the new key.
        if (!(key == g->cValue)) {
            if (!lSummary) Line();
            g->Say(lAtEnd);
            g->cValue = key;
            printed = true;
        }
    }
    return printed;
}

bool TReport::NeedNewPage() const {
    const int footerLines = static_cast<int>(oFooter->aLine.size());
    // E.g. height 6600, top margin 91 and 2 footer lines give a limit of 6327; a row at 6250 with
    // font height 83 ends at 6333, so a new page is needed.
    return nRow + fontHeight(1) > oDevice->nVertRes() - nTopMargin * (footerLines + 1);
}

void TReport::Line() {
    // The rule sits 1/12 of a line height above the current row, 7 px for a line height of 91.
    const int y = nRow - nLineHeight / 12;
    oDevice->Line(y, nLeftMargin, y, oDevice->nHorzRes() - nLeftMargin);
}

void TReport::Say(int nCol, const std::string& cText, int nFont, int nAlign) {
    // Column numbers are 1-based; any other number prints nothing.
    if (nCol < 1 || static_cast<size_t>(nCol) > aColumns.size()) return;
    const TRLine& c = *aColumns[nCol - 1];
    oDevice->Say(nRow, c.nCol, cText, &font(nFont), c.nSize, 0, kTransparent, devicePad(nAlign));
}

void TReport::sayBlocks() {
    oHeader->SayBlock();
    oTitle->SayBlock();
}

void TReport::SayTitles() {
    size_t most = 0;
    for (auto& c : aColumns) {
        c->SayTitle(nRow);
        most = std::max(most, c->aTitle.size());
    }
    // Advances by the column with the most title lines, then rules them off.
    nRow += nLineHeight * static_cast<int>(most);
    Line();
}

void TReport::SayData() {
    size_t most = 0;
    for (auto& c : aColumns) {
        c->Say(nRow);
        most = std::max(most, c->aLine.size());
    }
    // Totals are added after the row is drawn; bChange_ runs once the row is advanced.
    AddTotals();
    nRow += nLineHeight * static_cast<int>(most);
    if (bChange_) bChange_();
    if (lSeparator) Line();
}

void TReport::AddTotals() {
    for (auto& c : aColumns)
        if (c->lTotal && !c->aLine.empty()) c->nTotal += c->aLine[0]().num();
}

void TReport::SayTotals() {
    const int titleFont =
        aColumns.empty() || aColumns[0]->aTitleFont.empty() ? 1 : aColumns[0]->aTitleFont[0];
    oDevice->Say(nRow, nLeftMargin, cGrandTotal, &font(titleFont), nLineWidth, 0, kTransparent,
                 say_align::kLeft);
    for (auto& c : aColumns)
        if (c->lTotal) c->SayTotal(nRow);
    nRow += nLineHeight;
}

void TReport::StartLine() {
    // Unlike EndPage, it runs the page callbacks neither before nor after the break and draws no
    // rule.
    if (!NeedNewPage()) return;
    if (!oFooter->aLine.empty()) {
        nRow = oDevice->nVertRes() - nTopMargin * (static_cast<int>(oFooter->aLine.size()) + 1);
        oFooter->SayBlock();
    }
    oDevice->EndPage();
    oDevice->StartPage();
    nRow = nTopMargin;
    sayBlocks();
    SayTitles();
}

void TReport::EndPage(bool lDrawRule) {
    if (lDrawRule) Line();
    if (bEndPage) bEndPage();
    if (!oFooter->aLine.empty()) {
        // The footer block begins one top margin above as many margins as it has lines, the same
        // area NeedNewPage keeps free.
        nRow = oDevice->nVertRes() - nTopMargin * (static_cast<int>(oFooter->aLine.size()) + 1);
        oFooter->SayBlock();
    }
    oDevice->EndPage();
    oDevice->StartPage();
    if (bStartPage) bStartPage();
    nRow = nTopMargin;
    sayBlocks();
    SayTitles();
}

void TReport::Activate(const ActivateSpec& spec) {
    // The device fonts go when the run ends, also when a callback or the device fails.
    struct FontRelease {
        std::vector<TFont>& fonts;
        ~FontRelease() { fonts.clear(); }
    } release{aFont_};
    if (!oDevice->isOpen()) return;
    // The starting row is kept so the source can be put back on it at the end; 0 means no rows, so
    // only headers, titles and totals print.
    const long start = source.bRec();
    bStartPage = spec.bStartPage;
    bEndPage = spec.bEndPage;
    bEndGroup = spec.bEndGroup;
    bChange_ = spec.bChange;
    if (cGrandTotal.empty()) lTotal = false;
    // Fitting may shrink the fonts and margins, so positions are set only afterwards.
    FitColumns();
    AdjColumns();

    oDevice->StartPage();
    if (bStartPage) bStartPage();
    nRow = nTopMargin;
    sayBlocks();
    SayTitles();
    // bInit runs before the source goes to its top, and the group keys are read only after it.
    if (spec.bInit) spec.bInit();
    source.bGoTop();
    InitGroups();

    if (start != 0) {
        for (;;) {
            if (spec.bWhile && !spec.bWhile()) break;
            // Rows rejected by bFor still advance the source. The group footer is checked before
            // the page break, and the break draws a rule only when no footer was printed.
            if (!spec.bFor || spec.bFor()) {
                const bool footerPrinted = ChkGroups();
                if (NeedNewPage()) EndPage(!footerPrinted);
                if (spec.bStartLine) spec.bStartLine();
                // A summary prints no rows but still totals them.
                if (lSummary)
                    AddTotals();
                else
                    SayData();
                if (spec.bEndLine) spec.bEndLine();
            }
            // Cancelling through the device stops the run after the current row.
            if (source.bSkip(1) == 0 || oDevice->lCancel) break;
        }
    }

    bool footerPrinted = false;
    {
        // Past the last row no group ejects a page.
        std::vector<bool> ejects;
        // Ejects are switched off for the closing footers so no blank last page follows, then
        // restored as they were.
        for (auto& g : aGroups) {
            ejects.push_back(g->lEject);
            g->lEject = false;
        }
        footerPrinted = ChkGroups(true);
        for (size_t i = 0; i < aGroups.size(); ++i) aGroups[i]->lEject = ejects[i];
    }
    // A summary always gets the closing rule; otherwise a just-printed footer replaces it.
    if (!footerPrinted || lSummary) Line();
    if (lTotal) SayTotals();
    if (bEndPage) bEndPage();
    if (spec.bEnd) spec.bEnd();
    if (!oFooter->aLine.empty()) {
        nRow = oDevice->nVertRes() - nTopMargin * (static_cast<int>(oFooter->aLine.size()) + 1);
        oFooter->SayBlock();
    }
    // The last page is ended without starting a new one.
    oDevice->EndPage();
    source.bGoTo(start);

    // A borrowed device is left open for its caller.
    if (ownDevice_) {
        oDevice->CloseWnd();
        if (lPreview.value_or(false))
            oDevice->Preview();
        else
            oDevice->End();
    }
}

}  // namespace velt
