// The parts of the report engine the program's own lists leave unused: group footers with their
// page ejects, summary mode, rules after every row, title and footer blocks. Pages are read back
// from their PDF (words and their places) or drawn into an image (rules).
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "../ui/ui_test_support.h"
#include "print/page_files.h"
#include "print/report.h"
#include "print_test_support.h"

namespace velt::test {
namespace {

// Wraps a fixed string in a LineFn. The lambda keeps its own copy of the string.
LineFn text(std::string s) {
    return [s] { return Value(s); };
}

// Rows of three groups: A1 A2 | B1 B2 B3 | C1, each of 10,00.
const std::vector<std::string> kKeys = {"A", "A", "B", "B", "B", "C"};

std::string rowName(long at) {
    // Positions are 1-based like nAt. Zero, or anything past the sixth row, gives an empty name.
    if (at < 1 || at > static_cast<long>(kKeys.size())) return {};
    long inGroup = 0;
    // Numbers a row within its key by counting the rows up to it that share that key. For example,
    // at=4 has key "B", and rows 3 and 4 match, so the name is "B2".
    for (long i = 1; i <= at; ++i)
        if (kKeys[i - 1] == kKeys[at - 1]) ++inGroup;
    return kKeys[at - 1] + std::to_string(inGroup);
}

// Where the words of `expected` first appear, each after the one before (npos when one is
// missing or out of order).
size_t inOrder(const std::string& all, const std::vector<std::string>& expected) {
    // Each search starts just past the end of the word found before, so repeated or reordered
    // words fail the check. The result is the position after the last word, or npos.
    size_t at = 0;
    for (const std::string& word : expected) {
        at = all.find(word, at);
        if (at == std::string::npos) return at;
        at += word.size();
    }
    return at;
}

using ReportLayoutTest = PrintTest;

TEST_F(ReportLayoutTest, GroupFootersCloseEachGroupAndEjectOrSummariseAsAsked) {
    struct Case {
        const char* name;
        bool eject;
        bool summary;
        size_t pages;
        std::vector<std::string> sequence;  // in this order over the whole document
        std::vector<std::string> absent;
    };
    // Six rows of 10,00 total 60,00. Ejecting puts each of the three groups on its own page, so
    // "PAG. 2" and "PAG. 3" fall between groups. Summary mode drops the data rows, which is why
    // their names are listed as absent.
    const Case cases[] = {
        {"footers",
         false,
         false,
         1,
         {"A1", "A2", "Fine A", "B1", "B2", "B3", "Fine B", "C1", "Fine C", "TOTALE", "60,00"},
         {}},
        {"a page per group",
         true,
         false,
         3,
         {"A1", "A2", "Fine A", "PAG. 2", "B1", "B3", "Fine B", "PAG. 3", "C1", "Fine C", "TOTALE",
          "60,00"},
         {}},
        {"summary",
         false,
         true,
         1,
         {"Fine A", "Fine B", "Fine C", "TOTALE", "60,00"},
         {"A1", "B1"}},
        {"summary, a page per group",
         true,
         true,
         3,
         {"Fine A", "PAG. 2", "Fine B", "PAG. 3", "Fine C", "TOTALE", "60,00"},
         {"A1", "C1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrinter prn("Gruppi", true);
        ReportSpec spec;
        spec.aHeader = {TReport::Hdr("STAMPA GRUPPI"), text("")};
        spec.aFont = {ReportFont("Arial", 10), ReportFont("Arial", 10, true)};
        spec.lSummary = c.summary;
        spec.oDevice = &prn;
        TReport rpt(spec);
        rpt.AddColumn({text("Riga")}, {[&] { return Value(rowName(rpt.nAt)); }});
        // The last argument makes the column summed, giving the TOTALE line and 60,00.
        rpt.AddColumn({text("Importo")}, {[] { return Value(10.0); }}, {"@E 999.99"}, std::nullopt,
                      true);
        rpt.cGrandTotal = "TOTALE";
        // Past the last row the key is empty, which closes the last group.
        const auto key = [&] { return Value(rowName(rpt.nAt).substr(0, 1)); };
        TRGroup* group = nullptr;
        // The footer is printed on the next group's first row, before the group takes its key.
        group = &rpt.AddGroup(
            key, [&] { return Value("Fine " + group->cValue.text()); }, [] { return 2; }, c.eject);
        rpt.SetArray(kKeys.size());
        int groupEnds = 0;
        ActivateSpec hooks;
        hooks.bEndGroup = [&] { ++groupEnds; };
        rpt.Activate(hooks);
        // The hook runs once per group closed: A, B and C, including C, which is closed by the
        // empty key after the last row.
        EXPECT_EQ(groupEnds, 3);
        const fs::path pdf = file("gruppi.pdf");
        ASSERT_TRUE(prn.SavePDF(pdf.string(), true));
        const std::vector<std::string> pages = pdfPageTexts(pdf);
        EXPECT_EQ(pages.size(), c.pages);
        const std::string all = pdfText(pdf);
        EXPECT_NE(inOrder(all, c.sequence), std::string::npos) << all;
        for (const std::string& word : c.absent)
            EXPECT_EQ(all.find(word), std::string::npos) << word << " in\n" << all;
        // pages[2] is read only when the page count matched, which keeps the index in range.
        if (c.eject && pages.size() == c.pages) {
            EXPECT_EQ(pages[0].find("B1"), std::string::npos) << "the next group on a new page";
            EXPECT_NE(pages[2].find("Importo"), std::string::npos) << "titles on every page";
        }
    }
}

// Rows of the image that are mostly dark across the line's width: the rules of the page.
int rulesOnPage(const TPrinter& prn, size_t page, int lineWidth) {
    constexpr int kShrink = 4;
    const QSize pageSize(prn.nHorzRes(), prn.nVertRes());
    // The page is drawn at a quarter of the device resolution so the scan stays small.
    QImage image(pageSize / kShrink, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        playPage(p, readPageFile(prn.aMeta.at(page)), pageSize, QRectF(QPointF(), image.size()));
    }
    int rules = 0;
    bool inRule = false;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        // A pixel is dark below grey 230. A row is a rule when its dark pixels exceed 90% of the
        // line width at the reduced scale. For a line width of 4000, that is 4000/4*9/10 = 900
        // pixels.
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 230) ++dark;
        const bool rule = dark > lineWidth / kShrink * 9 / 10;
        // A thick rule spans several image rows; only its first row is counted.
        if (rule && !inRule) ++rules;
        inRule = rule;
    }
    return rules;
}

TEST_F(ReportLayoutTest, WithSeparatorsARuleFollowsEveryRow) {
    struct Case {
        bool separator;
        int rules;  // under the titles, after the rows; the closing one falls on the last
    };
    constexpr int kRows = 5;
    // Without separators there is the rule under the titles and the rule after the rows, 2 in all.
    // With them there is one per row plus the title rule, 5 + 1 = 6.
    for (const Case c : {Case{false, 2}, Case{true, kRows + 1}}) {
        SCOPED_TRACE(c.separator);
        TPrinter prn("Righe", true);
        ReportSpec spec;
        spec.aHeader = {TReport::Hdr("STAMPA RIGHE")};
        spec.oDevice = &prn;
        TReport rpt(spec);
        rpt.AddColumn({text("Riga")}, {[&] { return Value("R" + std::to_string(rpt.nAt)); }});
        rpt.lSeparator = c.separator;
        rpt.SetArray(kRows);
        rpt.Activate();
        // Five rows fit on one page, so every rule is looked for on page 0.
        ASSERT_EQ(prn.aMeta.size(), 1u);
        EXPECT_EQ(rulesOnPage(prn, 0, rpt.nLineWidth), c.rules);
    }
}

TEST_F(ReportLayoutTest, TitleAndFooterBlocksArePrintedOnEveryPage) {
    TPrinter prn("Blocchi", true);
    ReportSpec spec;
    spec.aHeader = {TReport::Hdr("STAMPA BLOCCHI")};
    spec.aTitle = {text("Titolo centrato")};
    spec.aFooter = {TReport::Hdr("FONDO")};
    spec.oDevice = &prn;
    TReport rpt(spec);
    rpt.AddColumn({text("Riga")}, {[&] { return Value("R" + std::to_string(rpt.nAt)); }});
    // 150 rows spill over at least two pages, so the blocks are checked on a page other than the
    // first.
    rpt.SetArray(150);
    rpt.Activate();
    const fs::path pdf = file("blocchi.pdf");
    ASSERT_TRUE(prn.SavePDF(pdf.string(), true));
    const int pages = pdfPages(pdf);
    ASSERT_GE(pages, 2);
    const std::vector<PdfWord> words = pdfWords(pdf);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        std::vector<PdfWord> on;
        std::copy_if(words.begin(), words.end(), std::back_inserter(on),
                     [&](const PdfWord& w) { return w.page == page; });
        auto find = [&](const std::string& t) {
            auto it =
                std::find_if(on.begin(), on.end(), [&](const PdfWord& w) { return w.text == t; });
            return it == on.end() ? std::optional<PdfWord>() : std::optional<PdfWord>(*it);
        };
        const auto header = find("BLOCCHI"), title = find("Titolo"), footer = find("FONDO");
        ASSERT_TRUE(header && title && footer);
        // In these word boxes y grows down the page, so a larger yMin means lower. The title must
        // start more than half a header height below the header's top.
        EXPECT_GT(title->yMin, header->yMin + header->height() / 2) << "the title under the header";
        // The text centre runs from the start of "Titolo" to the end of "centrato". 595 by 842
        // points is an A4 page, so it must lie within 4 points of the middle.
        EXPECT_NEAR((title->xMin + find("centrato")->xMax) / 2, 595.0 / 2, 4) << "centred";
        double lowestRow = 0;
        for (const PdfWord& w : on)
            if (w.text.size() > 1 && w.text[0] == 'R' &&
                std::isdigit(static_cast<unsigned char>(w.text[1])))
                lowestRow = std::max(lowestRow, w.yMax);
        EXPECT_GT(footer->yMin, lowestRow) << "the footer under every row";
        // The footer must start in the last 60 points of the 842-point page.
        EXPECT_GT(footer->yMin, 842.0 - 60) << "at the foot of the page";
        const size_t pageNumbers = std::count_if(
            on.begin(), on.end(), [&](const PdfWord& w) { return w.text == std::to_string(page); });
        EXPECT_EQ(pageNumbers, 2u) << "PAG. n in the header and in the footer";
    }
}

TEST_F(ReportLayoutTest, SummaryModeStillTotalsTheRows) {
    TPrinter prn("Riepilogo", true);
    ReportSpec spec;
    spec.aHeader = {TReport::Hdr("RIEPILOGO")};
    spec.lSummary = true;
    spec.oDevice = &prn;
    TReport rpt(spec);
    rpt.AddColumn({text("Riga")}, {[&] { return Value("R" + std::to_string(rpt.nAt)); }});
    TRLine& amount = rpt.AddColumn({text("Importo")}, {[] { return Value(2.5); }}, {"@E 999.99"},
                                   std::nullopt, true);
    rpt.cGrandTotal = "TOTALE";
    rpt.SetArray(4);
    rpt.Activate();
    // Summary mode still sums the rows: four rows of 2.5 give 10.0, printed as "10,00".
    EXPECT_DOUBLE_EQ(amount.nTotal, 10.0);
    const fs::path pdf = file("riepilogo.pdf");
    ASSERT_TRUE(prn.SavePDF(pdf.string(), true));
    const std::string all = pdfText(pdf);
    EXPECT_NE(all.find("10,00"), std::string::npos) << all;
    EXPECT_EQ(all.find("R1"), std::string::npos) << "no data rows";
}

}  // namespace
}  // namespace velt::test
