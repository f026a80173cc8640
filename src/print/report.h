// TReport: a columnar listing of the rows of a data source (the current work area in its active
// order and view, or a list) printed on a TPrinter with a page header, column titles, optional
// group footers, a grand-total line and page breaks; the pages then go to the preview (or
// straight to the printer). TRLine is one column, or one block of full-width lines (header,
// title, footer); TRGroup one grouping level. See print/print.h for a complete example.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/printer.h"
#include "print/report_source.h"
#include "ui/font.h"
#include "util/value.h"

namespace velt {

class TReport;

// A callback giving one printed value (a title, a line of a column, a header line).
using LineFn = std::function<Value()>;

// A font of a report, in points (made for the device when the report is built).
struct ReportFont {
    explicit ReportFont(std::string face = "Arial", int points = 10, bool bold = false,
                        bool italic = false, bool underline = false)
        : cFaceName(std::move(face)),
          nPoints(points),
          lBold(bold),
          lItalic(italic),
          lUnderline(underline) {}
    std::string cFaceName = "Arial";
    int nPoints = 10;
    bool lBold = false;
    bool lItalic = false;
    bool lUnderline = false;
    bool lStrikeOut = false;
    int nWidth = 0;
};

// Alignment of a line inside its column.
namespace line_align {
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kCentre = 3;
}  // namespace line_align

class TRLine {
  public:
    TRLine(TReport& oRpt, std::vector<LineFn> aTitle, std::vector<LineFn> aLine,
           std::vector<std::string> aPicture, std::optional<int> nSize, bool lTotal = false,
           const std::string& cAlign = "LEFT", int nFont = 1, bool lFooter = false);

    // Column titles downward from nRow.
    void SayTitle(int nRow);
    // The lines of the current row downward from nRow (also the header/title/footer blocks,
    // which advance the report's row after each line).
    void Say(int nRow);
    void SayTotal(int nRow);
    // The standard header line: text left, today's date centred, "PAG. n" right. Called from
    // inside the first header callback, which then returns empty text (see TReport::Hdr).
    void SayHdr(const std::string& cText);
    // A full-width block (header, title, footer): its lines downward from the report's row,
    // advancing the row after each.
    void SayBlock();

    TReport* oRpt;
    std::vector<LineFn> aTitle;
    std::vector<LineFn> aLine;
    std::vector<std::string> aPicture;
    std::vector<int> aAlign;
    std::vector<int> aTitleFont;
    std::vector<std::function<int()>> aFont;
    std::vector<std::function<int()>> aClrText;
    int nCol = 0;
    int nSize = 0;  // characters when declared, pixels once the columns are adjusted
    bool lTotal = false;
    bool lFooter = false;
    double nTotal = 0;
};

class TRGroup {
  public:
    TRGroup(TReport& oRpt, LineFn bGroup, LineFn bFooter = {}, std::function<int()> bFont = {},
            bool lEject = false);
    void Say(bool lAtEnd = false);

    TReport* oRpt;
    LineFn bGroup;
    LineFn bFooter;
    std::function<int()> bFont;
    bool lEject = false;
    Value cValue;
};

struct ReportSpec {
    std::string cDocument;
    std::vector<LineFn> aHeader;
    std::string cHeaderAlign = "LEFT";
    std::vector<LineFn> aTitle;
    std::string cTitleAlign = "CENTER";
    std::vector<LineFn> aFooter;
    std::string cFooterAlign = "LEFT";
    std::vector<ReportFont> aFont = {ReportFont{}};  // font 1 is the body font
    bool lSummary = false;
    TPrinter* oDevice = nullptr;  // none: the report opens (and finishes) a printer of its own
    bool lPreview = true;
};

struct ActivateSpec {
    std::function<bool()> bFor, bWhile;
    std::function<void()> bInit, bEnd, bStartPage, bEndPage, bEndGroup, bStartLine, bEndLine,
        bChange;
};

class TReport {
  public:
    explicit TReport(const ReportSpec& spec);
    ~TReport();
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    // A header line callback that prints the standard header line with this title and returns
    // empty text (the first header line of every listing).
    static LineFn Hdr(std::string cTitle);

    TRLine& AddColumn(std::vector<LineFn> aTitle, std::vector<LineFn> aLine,
                      std::vector<std::string> aPicture = {},
                      std::optional<int> nSize = std::nullopt, bool lTotal = false,
                      const std::string& cAlign = "", std::optional<int> nFont = std::nullopt);
    TRGroup& AddGroup(LineFn bGroup, LineFn bFooter = {}, std::function<int()> bFont = {},
                      bool lEject = false);
    void SetColTitFont(int nFont);
    // Iterates over a list of n elements instead of the work area (nAt is the element, from 1).
    void SetArray(std::size_t nCount);
    // Runs the report once.
    void Activate(const ActivateSpec& spec = {});

    // Printing helpers for the callbacks.
    void Say(int nCol, const std::string& cText, int nFont = 1, int nAlign = line_align::kLeft);
    void Line();
    int GetTextWidth(const std::string& cText, int nFont = 1) const;
    void StartLine();
    void EndLine() { nRow += nLineHeight; }
    void BackLine() { nRow -= nLineHeight; }
    void EndPage(bool lDrawRule = true);
    bool NeedNewPage() const;
    int nStdLineHeight() const;

    // The device font of index n (1-based), and its height in pixels.
    const TFont& font(int n) const;
    int fontHeight(int n = 1) const;

    std::vector<ReportFont> aFontSpec;
    std::unique_ptr<TRLine> oHeader, oTitle, oFooter;
    std::vector<std::unique_ptr<TRLine>> aColumns;
    std::vector<std::unique_ptr<TRGroup>> aGroups;
    bool lSummary = false;
    std::optional<bool> lPreview;  // none: the device belongs to the caller
    TPrinter* oDevice = nullptr;
    ReportSource source;
    int nTopMargin = 0, nLeftMargin = 0, nLineHeight = 0, nLineWidth = 0;
    int nRow = 0;
    long nAt = 1;
    bool lSeparator = false;
    std::string cGrandTotal;
    bool lTotal = false;
    std::function<void()> bStartPage, bEndPage, bEndGroup;
    TRLine* printingBlock = nullptr;  // the block whose lines are being printed (SayHdr)

  private:
    friend class TRLine;
    friend class TRGroup;
    // Makes the device fonts, nScale times their size.
    void AdjustFont(double nScale = 1.0);
    // Margins, line height and width from font 1, and the full-width blocks across that width.
    void SetGeometry();
    // The width in pixels a column asks for: its letters "B" (eight for a short date), widened
    // to its titles.
    int ColumnWidth(const TRLine& c) const;
    bool ColumnsFit() const;
    // Columns too wide for the line print in smaller fonts (down to a limit) so none is lost.
    void FitColumns();
    void AdjColumns();
    void InitGroups();
    bool ChkGroups(bool lAtEnd = false);
    void SayTitles();
    void SayData();
    // Adds the current row's value of every totalled column to its total.
    void AddTotals();
    void SayTotals();
    void sayBlocks();
    std::unique_ptr<TPrinter> ownDevice_;
    std::vector<TFont> aFont_;  // made for the device by AdjustFont, released after Activate
    std::function<void()> bChange_;
};

}  // namespace velt
