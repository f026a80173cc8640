// The real print path: a report printed directly to a CUPS queue of the cups-pdf driver comes
// out as a PDF file with the report's text. The test starts the CUPS scheduler when it is not
// running and adds the queue when it is missing; where it cannot (no CUPS installed, no rights)
// it is skipped with the reason.
//
// cups-pdf takes PostScript, so CUPS turns the job's PDF into PostScript first. Its default
// converter (ghostscript at language level 2) redraws every font as Type 3 glyphs without their
// letters; the queue is set to convert with pdftocairo instead, which keeps TrueType fonts and
// their character map, so the PDF that comes out has text that can be read back.
#include <pwd.h>
#include <unistd.h>

#include <QPrinterInfo>
#include <chrono>
#include <thread>

#include "../ui/ui_test_support.h"
#include "print/report.h"
#include "print_test_support.h"

namespace velt::test {
namespace {

constexpr const char* kQueue = "VELT-PDF";
constexpr const char* kKeepsText = "pdftops-renderer=pdftocairo";

bool commandExists(const std::string& name) {
    return !shell("command -v " + name + " 2>/dev/null").empty();
}

// Makes sure the scheduler runs and the PDF queue exists; the reason when it cannot.
std::optional<std::string> cupsPdfQueueMissing() {
    if (!commandExists("lpstat") || !commandExists("cupsd"))
        return "CUPS is not installed (Debian cups, printer-driver-cups-pdf)";
    if (shell("lpstat -r 2>&1").find("not running") != std::string::npos) {
        if (geteuid() != 0) return "the CUPS scheduler is not running and cannot be started here";
        shell("cupsd 2>&1");
        for (int i = 0; i < 50 && shell("lpstat -r 2>&1").find("not running") != std::string::npos;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (shell("lpstat -v " + std::string(kQueue) + " 2>/dev/null").empty()) {
        shell("lpadmin -p " + std::string(kQueue) +
              " -v cups-pdf:/ -E -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd 2>&1");
        if (shell("lpstat -v " + std::string(kQueue) + " 2>/dev/null").empty())
            return "the cups-pdf queue cannot be added (printer-driver-cups-pdf, admin rights)";
    }
    const std::string options = "lpoptions -p " + std::string(kQueue) + " 2>/dev/null";
    if (shell(options).find(kKeepsText) == std::string::npos) {
        shell("lpadmin -p " + std::string(kQueue) + " -o pdftops-renderer-default=pdftocairo 2>&1");
        if (shell(options).find(kKeepsText) == std::string::npos)
            return "the queue cannot be set to convert with pdftocairo (admin rights)";
    }
    if (QPrinterInfo::printerInfo(kQueue).isNull()) return "Qt does not see the CUPS queue";
    return std::nullopt;
}

// Where cups-pdf writes the jobs of this user.
std::vector<fs::path> outputFolders() {
    std::vector<fs::path> folders = {"/var/spool/cups-pdf/ANONYMOUS"};
    if (const passwd* pw = getpwuid(getuid())) folders.push_back(fs::path(pw->pw_dir) / "PDF");
    return folders;
}

// The PDF cups-pdf wrote for the job whose title holds `marker` (cups-pdf names its files after
// the job's title), waiting up to a minute for the job to finish.
std::optional<fs::path> printedPdf(const std::string& marker) {
    for (int i = 0; i < 600; ++i) {
        for (const fs::path& folder : outputFolders()) {
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().extension() == ".pdf" &&
                    it->path().filename().string().find(marker) != std::string::npos &&
                    pdfPages(it->path()) > 0)
                    return it->path();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

using CupsTest = PrintTest;

TEST_F(CupsTest, AThreePageReportPrintedToACupsQueueComesOutWithItsText) {
    app();
    if (auto why = cupsPdfQueueMissing()) GTEST_SKIP() << *why;
    setPrinterChoice(kQueue);
    const std::string marker = "VELTPROVA" + std::to_string(getpid());

    // One page's worth of rows on this queue's paper, counted on a run that only records.
    auto runReport = [&](bool preview, long rows, std::vector<long>* rowsPerPage) {
        TPrinter prn("Prova " + marker, preview);
        EXPECT_TRUE(prn.isOpen());
        ReportSpec spec;
        spec.aHeader = {TReport::Hdr(marker)};
        spec.oDevice = &prn;
        TReport rpt(spec);
        rpt.AddColumn({[] { return Value("Riga"); }},
                      {[&] { return Value("RIGA " + std::to_string(rpt.nAt)); }}, {}, 12);
        rpt.AddColumn({[] { return Value("Importo"); }}, {[] { return Value(1.0); }},
                      {"@E 9,999.99"}, std::nullopt, true);
        rpt.cGrandTotal = "TOTALE";
        rpt.SetArray(static_cast<size_t>(rows));
        ActivateSpec hooks;
        if (rowsPerPage) {
            hooks.bStartPage = [&] { rowsPerPage->push_back(0); };
            hooks.bEndLine = [&] { ++rowsPerPage->back(); };
        }
        rpt.Activate(hooks);
        const int pages = prn.nPage - 1;
        prn.End();
        return pages;
    };
    std::vector<long> perPage;
    runReport(true, 1000, &perPage);
    ASSERT_GT(perPage.size(), 2u);
    const long rows = 2 * perPage[0] + 3;
    ASSERT_EQ(runReport(false, rows, nullptr), 3);

    std::optional<fs::path> pdf = printedPdf(marker);
    ASSERT_TRUE(pdf) << "cups-pdf wrote no PDF for the job";
    EXPECT_EQ(pdfPages(*pdf), 3) << "one print job of three pages";
    const std::string text = pdfText(*pdf);
    for (const std::string& expected :
         {marker, std::string("PAG. 1"), std::string("PAG. 2"), std::string("PAG. 3"),
          std::string("TOTALE"), std::string("RIGA 1 "), "RIGA " + std::to_string(rows)})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    std::error_code ec;
    fs::remove(*pdf, ec);
}

}  // namespace
}  // namespace velt::test
