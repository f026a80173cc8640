// The report engine over a service-shaped table of 20,000 rows with the service list's eight
// columns and a total: recording its pages for the preview, writing them as a PDF, and showing
// a page in the preview's page view (first page, then the next). Prints "NAME VALUE ms" lines
// and "pages N". Usage: bench_report [PDF_FILE] (the PDF is kept there when given).
#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_timing.h"
#include "data/engine/work_areas.h"
#include "print/page_files.h"
#include "print/preview.h"
#include "print/printer.h"
#include "print/printers.h"
#include "print/report.h"
#include "util/process_temp.h"
#include "util/prompt.h"

using namespace velt;
using namespace velt::engine;
namespace fs = std::filesystem;

namespace {
using velt::bench::Clock;
using velt::bench::msSince;
// Fixed row count: this benchmark reads no count from the command line, because its only argument
// is the PDF path.
constexpr std::uint32_t kRows = 20000;

// The seed is fixed, so every run builds the same rows. The table is opened exclusive, and a
// failed open ends the process before anything is timed.
void makeTable(const std::string& table) {
    createTable(table, {{"DATA", 'D', 8, 0},
                        {"ORA", 'C', 5, 0},
                        {"CLIENTE", 'C', 40, 0},
                        {"PRESTAZIO", 'C', 12, 0},
                        {"MACCHINA", 'C', 15, 0},
                        {"MINUTI", 'N', 2, 0},
                        {"PREZZO", 'N', 6, 2},
                        {"ABBONAM", 'L', 1, 0}});
    const char* names[] = {"ROSSI MARIA", "BIANCHI ANNA", "VERDI LUCA", "NERI PAOLA"};
    const char* services[] = {"DOCCIA", "LETTINO", "VISO", "TRIFACCIALE"};
    const char* machines[] = {"ERGOLINE 1", "ERGOLINE 2", "SOLEO", "MEGASUN"};
    std::mt19937 rng(4242);
    WorkArea a(900);
    OpenOptions exclusive;
    exclusive.shared = false;
    if (!a.open(table, exclusive)) std::exit(1);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        a.append();
        // Dates fall on one of the 365 days from 2024-01-01 onward (offset rng() % 365). Every row
        // has the time "10:30".
        a.put(1, Value(Date::fromYmd(2024, 1, 1) + static_cast<std::int64_t>(rng() % 365)));
        a.put(2, Value(std::string("10:30")));
        a.put(3, Value(names[rng() % 4]));
        a.put(4, Value(services[rng() % 4]));
        a.put(5, Value(machines[rng() % 4]));
        a.put(6, Value(static_cast<int>(5 + rng() % 20)));
        // Prices run from 0.00 to 49.99; for example, a draw of 1234 gives 12.34.
        a.put(7, Value(static_cast<double>(rng() % 5000) / 100.0));
        a.put(8, Value(rng() % 3 == 0));
    }
    a.close();
}

// Captures the work area by reference and reads the column each time it is called, so the value
// follows whatever row `wa` is on when the report calls it. `wa` must outlive the report.
LineFn field(WorkArea& wa, int pos) {
    return [&wa, pos] { return wa.get(pos); };
}
// Keeps only the pointer, so `s` must stay valid as long as the report can call it, as string
// literals do.
LineFn text(const char* s) {
    return [s] { return Value(s); };
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedPrompt quiet;
    // A scripted prompt answers any question the print path asks, so the run never waits for
    // input.
    setPrompt(&quiet);
    // The PDF printer is selected before the printer object is built, so no physical device is
    // needed.
    setPrinterChoice(kPdfPrinterName);
    const fs::path folder = fs::path(processTempFolder()).parent_path();
    const std::string table = (folder / "PRESTAZI.DBF").string();
    makeTable(table);
    WorkAreas::select(0);
    WorkArea& wa = WorkAreas::current();
    if (!wa.open(table)) return 1;
    // The work area starts on the first record before the report reads through it.
    wa.goTop();

    TPrinter prn("Stampa tabulato prestazioni", true);
    ReportSpec spec;
    spec.cDocument = prn.cDocument;
    spec.aHeader = {TReport::Hdr("STAMPA TABULATO PRESTAZIONI"), text(""), text(""), text("")};
    spec.aFont = {ReportFont("Arial", 10), ReportFont("Arial", 10, true)};
    spec.oDevice = &prn;
    TReport rpt(spec);
    rpt.AddColumn({text("Data")}, {field(wa, 1)});
    rpt.AddColumn({text("Ora")}, {field(wa, 2)});
    rpt.AddColumn({text("Cliente")}, {field(wa, 3)}, {}, 25);
    rpt.AddColumn({text("Prestazione")}, {field(wa, 4)});
    rpt.AddColumn({text("Macchina")}, {field(wa, 5)});
    rpt.AddColumn({text("Min.")}, {field(wa, 6)}, {"99"});
    rpt.AddColumn({text("Prezzo")}, {field(wa, 7)}, {"@E 999,999.99"}, std::nullopt, true);
    // A computed column rather than a field: "Si" for a true logical, empty otherwise.
    rpt.AddColumn({text("Abb.")}, {[&wa] { return Value(wa.get(8).logical() ? "Si" : ""); }});
    rpt.SetColTitFont(2);
    rpt.cGrandTotal = "TOTALE";

    auto start = Clock::now();
    // Only the page recording is timed here. The number of recorded pages is the size of
    // `prn.aMeta`.
    rpt.Activate();
    const double record = msSince(start);
    const size_t pages = prn.aMeta.size();

    // With an argument the PDF is written there; otherwise it is written next to the table.
    const fs::path pdf = argc > 1 ? fs::path(argv[1]) : folder / "bench.pdf";
    start = Clock::now();
    prn.SavePDF(pdf.string(), true);
    const double pdfMs = msSince(start);

    // The preview's page view at a common screen size: load the page and paint it.
    TMetaFile view(nullptr, prn.aMeta[0], prn.nHorzRes(), prn.nVertRes());
    // The view size is set before timing, so the page load and paint are measured at one fixed
    // size.
    view.resize(760, 1075);
    start = Clock::now();
    view.SetFile(prn.aMeta[0]);
    (void)view.grab();
    const double first = msSince(start);
    start = Clock::now();
    // With a single page, 1 % 1 is 0, and the first page is loaded again.
    view.SetFile(prn.aMeta[1 % pages]);
    (void)view.grab();
    const double next = msSince(start);

    std::printf("report-record-pages %.3f ms\n", record);
    std::printf("report-pdf %.3f ms\n", pdfMs);
    std::printf("preview-first-page %.3f ms\n", first);
    std::printf("preview-next-page %.3f ms\n", next);
    std::printf("pages %zu\n", pages);
    // Throughput from the recording time. For example, 200 pages recorded in 500 ms prints 400.
    std::printf("report-pages-per-second %.0f\n", pages / (record / 1000.0));
    std::printf("pdf-pages-per-second %.0f\n", pages / (pdfMs / 1000.0));
    // The printer is ended and the table closed before the process's temporary folders are
    // removed.
    prn.End();
    wa.close();
    removeProcessTempFolders();
    return 0;
}
