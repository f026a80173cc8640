/*
 * Runs the report engine end to end on a test printer and checks the PDF text of its pages, along
 * with the positions and fields the report sets. ListReport builds the usual two-column list, a
 * row label and a summed price, runs Activate and reads the saved pages back one text per page.
 * countRows counts the data rows on a page. The remaining tests build their own reports to check
 * column widths and alignment, font shrinking, the Courier New size, walking a work area, and the
 * preview shown when no device is given.
 */
#include "print/report.h"

#include <cctype>
#include <sstream>

#include "../ui/ui_test_support.h"
#include "data/engine/work_areas.h"
#include "print/preview.h"
#include "print_test_support.h"

namespace velt::test {
namespace {

LineFn text(std::string s) {
    return [s] { return Value(s); };
}

// Lines of a page text that begin with a row's label ("R" and its number).
size_t countRows(const std::string& page) {
    size_t n = 0;
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        // Leading spaces are skipped. A line counts only when its first non-space is "R" followed
        // by a digit, so "   R12 1,00" counts, while "Riga" and "PAG. 1" do not.
        size_t b = line.find_first_not_of(' ');
        if (b != std::string::npos && line[b] == 'R' && b + 1 < line.size() &&
            std::isdigit(static_cast<unsigned char>(line[b + 1])))
            ++n;
    }
    return n;
}

// A report over `rows` prices on a printer of the test's own; its pages saved as a PDF.
struct ListReport {
    // prn is declared before rpt, so the printer exists when the report takes its address and
    // outlives the report on destruction. rows is also set before the constructor body builds the
    // column lambdas that read it.
    TPrinter prn{"Lista", true};
    std::vector<double> rows;
    std::unique_ptr<TReport> rpt;

    explicit ListReport(std::vector<double> values, bool withTotal = true)
        : rows(std::move(values)) {
        ReportSpec spec;
        spec.cDocument = "Lista";
        spec.aHeader = {TReport::Hdr("STAMPA LISTA"), text("")};
        spec.aFont = {ReportFont("Arial", 10), ReportFont("Arial", 10, true)};
        spec.oDevice = &prn;
        rpt = std::make_unique<TReport>(spec);
        // nAt is 1-based, so row n shows the price rows[n-1]. The empty check keeps an empty
        // source from indexing rows.
        rpt->AddColumn({text("Riga")}, {[this] { return Value("R" + std::to_string(rpt->nAt)); }});
        rpt->AddColumn({text("Prezzo")},
                       {[this] { return Value(rows.empty() ? 0.0 : rows[rpt->nAt - 1]); }},
                       {"@E 999,999.99"}, std::nullopt, true);
        rpt->SetColTitFont(2);
        if (withTotal) rpt->cGrandTotal = "TOTALE";
        rpt->SetArray(rows.size());
    }
    std::vector<std::string> pages(const fs::path& where) {
        // Each call runs Activate again on the same printer, so a test calls it only once.
        rpt->Activate();
        EXPECT_TRUE(prn.SavePDF(where.string(), true));
        return pdfPageTexts(where);
    }
};

using ReportTest = PrintTest;

TEST_F(ReportTest, AnEmptySourcePrintsHeaderTitlesRuleAndZeroTotals) {
    // An empty source must still give one page with header, titles, a zero total and no data rows.
    ListReport r({});
    std::vector<std::string> pages = r.pages(file("empty.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    for (const char* expected : {"STAMPA LISTA", "PAG. 1", "Riga", "Prezzo", "TOTALE", "0,00"})
        EXPECT_NE(pages[0].find(expected), std::string::npos) << expected;
    EXPECT_EQ(countRows(pages[0]), 0u);
}

TEST_F(ReportTest, WithoutATotalLabelNoTotalsLineIsPrinted) {
    ListReport r({5}, false);
    std::vector<std::string> pages = r.pages(file("nolabel.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].find("TOTALE"), std::string::npos);
    EXPECT_NE(pages[0].find("5,00"), std::string::npos);
}

TEST_F(ReportTest, RowsFlowOverPagesWithHeaderTitlesAndRisingPageNumbers) {
    ListReport r(std::vector<double>(150, 1.5));
    std::vector<std::string> pages = r.pages(file("long.pdf"));
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(r.prn.aMeta.size(), pages.size());
    size_t printed = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(pages[i].find("PAG. " + std::to_string(i + 1)), std::string::npos);
        EXPECT_NE(pages[i].find("Prezzo"), std::string::npos);
        printed += countRows(pages[i]);
    }
    EXPECT_EQ(printed, 150u);
    // 150 rows of 1.5 total 225,00, printed on the last page.
    EXPECT_NE(pages.back().find("225,00"), std::string::npos) << "the total of every row";
    // After the run, nAt is back on element 1, where the walk began.
    EXPECT_EQ(r.rpt->nAt, 1) << "the list is back on the element it started on";
}

TEST_F(ReportTest, APageExactlyFilledBreaksBeforeTheNextRow) {
    // The probe measures how many rows fit on the first page. A list of exactly that many must
    // stay on one page, and one row more must spill a single row onto page 2 with its header and
    // titles.
    ListReport probe(std::vector<double>(200, 1), false);
    std::vector<std::string> pages = probe.pages(file("probe.pdf"));
    ASSERT_GE(pages.size(), 2u);
    const size_t perPage = countRows(pages[0]);
    ListReport exact(std::vector<double>(perPage, 1), false);
    EXPECT_EQ(exact.pages(file("exact.pdf")).size(), 1u);
    ListReport oneMore(std::vector<double>(perPage + 1, 1), false);
    std::vector<std::string> two = oneMore.pages(file("more.pdf"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[1].find("PAG. 2"), std::string::npos);
    EXPECT_NE(two[1].find("Riga"), std::string::npos);
    EXPECT_EQ(countRows(two[1]), 1u);
}

TEST_F(ReportTest, ColumnsTakeTheirWidthAndAlignmentFromTheirValues) {
    TPrinter prn("Lista", true);
    ReportSpec spec;
    spec.oDevice = &prn;
    TReport rpt(spec);
    TRLine& date =
        rpt.AddColumn({text("Data")}, {[] { return Value(Date::fromYmd(2024, 2, 29)); }}, {}, 7);
    TRLine& number = rpt.AddColumn({text("N")}, {[] { return Value(12); }}, {}, 3, false, "LEFT");
    TRLine& wide = rpt.AddColumn({text("Nome")}, {[] { return Value("X"); }}, {}, 400);
    rpt.SetArray(1);
    // Alignment is fixed when AddColumn is called, before Activate: a date is centred, and a
    // number is right-aligned even though "LEFT" was asked.
    EXPECT_EQ(date.aAlign[0], line_align::kCentre);
    EXPECT_EQ(number.aAlign[0], line_align::kRight)
        << "a number is right-aligned whatever was asked";
    rpt.Activate();
    // The gap between two columns is one letter "B" of the fonts the report printed with.
    const int b = number.nCol - date.nCol - date.nSize;
    EXPECT_EQ(date.nCol, rpt.nLeftMargin);
    EXPECT_EQ(rpt.nLeftMargin, 2 * b);
    EXPECT_EQ(date.nSize, 8 * b) << "a date of 7 or fewer letters is measured as eight";
    // The 400-letter column is cut so that it ends exactly at the line's right edge.
    EXPECT_EQ(wide.nCol + wide.nSize, rpt.nLeftMargin + rpt.nLineWidth) << "cut at the page edge";
}

// Columns a little wider than the line print in smaller fonts so that the last one keeps its
// text; far wider ones shrink only so far, then the last column is cut at the line's end.
TEST_F(ReportTest, ColumnsTooWideForTheLineShrinkTheFontsWithinALimit) {
    struct Case {
        const char* name;
        int lettersOver;  // letters "B" the columns reach beyond the line at full size
        bool shrunk;
        bool lastWhole;
    };
    const Case cases[] = {
        {"fits", -1, false, true},
        {"a little too wide", 3, true, true},
        {"far too wide", 60, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrinter prn("Lista", true);
        ReportSpec spec;
        spec.oDevice = &prn;
        spec.aFont = {ReportFont("Arial", 10), ReportFont("Arial", 10, true)};
        TReport rpt(spec);
        // The width of "B" at full size is taken before any column is added or the fonts shrink.
        const int b = rpt.GetTextWidth("B");
        const int fullTopMargin = rpt.nTopMargin;
        // The first column, a gap and the four letters of "FINE" span the line plus lettersOver.
        const int first = rpt.nLineWidth / b - 5 + c.lettersOver;
        rpt.AddColumn({text("Nome")}, {[] { return Value("INIZIO"); }}, {}, first);
        TRLine& last = rpt.AddColumn({text("Fine")}, {[] { return Value("FINE"); }}, {}, 4);
        rpt.SetArray(1);
        rpt.Activate();
        // The test reads nTopMargin as a measure of the fonts' size: it drops only when they were
        // made smaller.
        EXPECT_EQ(rpt.nTopMargin < fullTopMargin, c.shrunk);
        if (c.shrunk) {
            // The minus one allows for rounding when four fifths of the margin is cut to an
            // integer.
            EXPECT_GE(rpt.nTopMargin, static_cast<int>(0.8 * fullTopMargin) - 1)
                << "never below four fifths of the size asked";
        }
        if (c.lastWhole) {
            EXPECT_LE(last.nCol + last.nSize, rpt.nLeftMargin + rpt.nLineWidth);
        }
        const fs::path pdf = file(std::string(c.name) + ".pdf");
        ASSERT_TRUE(prn.SavePDF(pdf.string(), true));
        // "FINE" reaches the PDF only when the last column kept its whole text.
        EXPECT_EQ(pdfText(pdf).find("FINE") != std::string::npos, c.lastWhole) << pdfText(pdf);
    }
}

TEST_F(ReportTest, CourierNewIsMadeSmallerForTheDevice) {
    TPrinter prn("Lista", true);
    ReportSpec spec;
    spec.oDevice = &prn;
    spec.aFont = {ReportFont("Arial", 10), ReportFont("Courier New", 10)};
    TReport rpt(spec);
    EXPECT_EQ(rpt.fontHeight(1), 83);  // 10 points at 600 dots per inch
    EXPECT_EQ(rpt.fontHeight(2), 65);  // x 0.779
    EXPECT_EQ(rpt.nTopMargin, 91);
}

TEST_F(ReportTest, TheWorkAreaIsBackOnItsRowAndItsRowsArePrintedInOrder) {
    using engine::WorkAreas;
    const std::string table = file("PROVA.DBF").string();
    engine::createTable(table, {{"NOME", 'C', 10, 0}});
    // Work area 0 gets three records, and the current record is then set to the second.
    WorkAreas::select(0);
    engine::WorkArea& wa = WorkAreas::current();
    ASSERT_TRUE(wa.open(table));
    for (const char* n : {"ANNA", "BRUNO", "CARLA"}) {
        wa.append();
        wa.put("NOME", Value(n));
    }
    wa.goTo(2);
    TPrinter prn("Lista", true);
    ReportSpec spec;
    spec.oDevice = &prn;
    TReport rpt(spec);
    rpt.AddColumn({text("Nome")}, {[&] { return wa.get("NOME"); }});
    // With no SetArray the report walks the current work area from its first record, printing all
    // three names in order, and puts the record back at 2 afterwards.
    rpt.Activate();
    EXPECT_EQ(wa.recno(), 2u);
    ASSERT_TRUE(prn.SavePDF(file("wa.pdf").string(), true));
    std::string all = pdfText(file("wa.pdf"));
    EXPECT_LT(all.find("ANNA"), all.find("BRUNO"));
    EXPECT_LT(all.find("BRUNO"), all.find("CARLA"));
    wa.close();
}

TEST_F(ReportTest, AReportOfItsOwnShowsThePreviewAndLeavesNoPages) {
    std::vector<std::string> seen;
    QTimer poll;
    // With no device, Activate shows a modal preview and blocks. The 10 ms timer waits for the
    // preview, copies its page file list and closes it, which lets Activate return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (TPreview* p = TPreview::active()) {
            seen = p->oDevice->aMeta;
            poll.stop();
            p->Close();
        }
    });
    poll.start(10);
    ReportSpec spec;
    spec.cDocument = "Lista";
    spec.aHeader = {TReport::Hdr("STAMPA LISTA")};
    TReport rpt(spec);
    rpt.AddColumn({text("Riga")}, {[&] { return Value(std::to_string(rpt.nAt)); }});
    rpt.SetArray(3);
    rpt.Activate();
    ASSERT_EQ(seen.size(), 1u);
    // One page was made, and closing the preview deleted its file.
    EXPECT_FALSE(fs::exists(seen[0])) << "closing the preview deleted the page";
}

}  // namespace
}  // namespace velt::test
