// The takings report reads PRESTAZI and ABBONAM once each, row by row in physical order, and adds
// each live row dated in the period to its day; it needs no index, so it also works on a folder
// whose index files are being rebuilt, and it opens the tables read-only beside the stations.
#include "data/veltdb/takings_command.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "data/engine/work_area.h"
#include "data/veltdb/command_support.h"
#include "data/veltdb/csv.h"

namespace velt::veltdb {
namespace {

// Sums every counter of one day into another; `day` is left alone, so the report's total keeps an
// empty date.
void add(DayTakings& into, const DayTakings& row) {
    into.services += row.services;
    into.minutes += row.minutes;
    into.serviceCents += row.serviceCents;
    into.voucherCents += row.voucherCents;
    into.subscriptions += row.subscriptions;
    into.subscriptionCents += row.subscriptionCents;
}

// The column order here must match tableCells and csvCells cell for cell, and its size also sets
// how many widths printTakings measures.
const std::vector<std::string> kHeadings = {"Data",
                                            "Prestazioni",
                                            "Minuti",
                                            "Incasso prestazioni",
                                            "Pagato con buoni",
                                            "Abbonamenti",
                                            "Incasso abbonamenti",
                                            "Incasso totale"};

// Cells for the aligned table, using the Italian number and money formats.
std::vector<std::string> tableCells(const DayTakings& d, const std::string& label) {
    return {label,
            italianWhole(d.services),
            italianWhole(d.minutes),
            italianMoney(d.serviceCents),
            italianMoney(d.voucherCents),
            italianWhole(d.subscriptions),
            italianMoney(d.subscriptionCents),
            italianMoney(d.takenCents())};
}

// The same cells for CSV, with plain numbers so that a spreadsheet can read them back.
std::vector<std::string> csvCells(const DayTakings& d, const std::string& label) {
    return {label,
            std::to_string(d.services),
            std::to_string(d.minutes),
            plainMoney(d.serviceCents),
            plainMoney(d.voucherCents),
            std::to_string(d.subscriptions),
            plainMoney(d.subscriptionCents),
            plainMoney(d.takenCents())};
}

}  // namespace

TakingsReport computeTakings(const std::string& folder, Date from, Date to) {
    // A map keyed by date keeps the days ascending, so report.days comes out in date order. A day
    // gets an entry only when some row falls on it, which is how empty days are left out.
    std::map<Date, DayTakings> byDay;
    // Both ends are inclusive, and a blank date is never counted.
    auto inPeriod = [&](const Date& d) { return !d.isEmpty() && d >= from && d <= to; };
    {
        // Each table is opened in its own block, so it is closed before the next one opens.
        engine::WorkArea services(1);
        openFolderTable(services, folder, "PRESTAZI");
        const int date = services.fieldPos("DATA"), minutes = services.fieldPos("MINUTI"),
                  price = services.fieldPos("PREZZO"), paid = services.fieldPos("ABBONAM");
        for (services.goTop(); !services.eof(); services.skip()) {
            const Date d = services.get(date).date();
            if (!inPeriod(d)) continue;
            // `operator[]` creates a zeroed DayTakings the first time a date is seen.
            DayTakings& day = byDay[d];
            day.services += 1;
            // Minutes are rounded row by row before summing. For example, 2.5 + 2.5 gives 3 + 3 =
            // 6.
            day.minutes += std::llround(services.get(minutes).num());
            const std::int64_t cents = toCents(services.get(price).num());
            (services.get(paid).logical() ? day.voucherCents : day.serviceCents) += cents;
        }
    }
    {
        engine::WorkArea subscriptions(1);
        openFolderTable(subscriptions, folder, "ABBONAM");
        const int date = subscriptions.fieldPos("DATA"), price = subscriptions.fieldPos("PREZZO");
        for (subscriptions.goTop(); !subscriptions.eof(); subscriptions.skip()) {
            const Date d = subscriptions.get(date).date();
            if (!inPeriod(d)) continue;
            DayTakings& day = byDay[d];
            day.subscriptions += 1;
            day.subscriptionCents += toCents(subscriptions.get(price).num());
        }
    }
    TakingsReport report;
    for (auto& [d, row] : byDay) {
        // The date is set only here, so the total built through `add` keeps its empty `day`.
        row.day = d;
        add(report.total, row);
        report.days.push_back(row);
    }
    return report;
}

void printTakings(const TakingsReport& report, bool csv, std::ostream& out) {
    if (csv) {
        // CSV lines end in CRLF.
        out << csvLine(kHeadings) << "\r\n";
        for (const DayTakings& d : report.days)
            out << csvLine(csvCells(d, d.day.toString())) << "\r\n";
        out << csvLine(csvCells(report.total, "Totale")) << "\r\n";
        return;
    }
    std::vector<std::vector<std::string>> lines{kHeadings};
    for (const DayTakings& d : report.days) lines.push_back(tableCells(d, d.day.toString()));
    lines.push_back(tableCells(report.total, "Totale"));
    std::vector<std::size_t> widths(kHeadings.size(), 0);
    // Each column is as wide as its longest cell, whether heading, day or total, measured in
    // bytes.
    for (const auto& cells : lines)
        for (std::size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], cells[i].size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // The last line is always the total, since `lines` holds at least the headings and the
        // total.
        if (n + 1 == lines.size()) {  // a rule above the total
            std::size_t length = 0;
            // Every column after the first is preceded by two spaces. With widths 10 and 11, the
            // sum is 12 + 13 = 25, minus 2 gives 23, which is exactly 10 + 2 + 11.
            for (std::size_t w : widths) length += w + 2;
            out << std::string(length - 2, '-') << "\n";
        }
        std::string text;
        for (std::size_t i = 0; i < lines[n].size(); ++i) {
            const std::string& cell = lines[n][i];
            const std::string pad(widths[i] - cell.size(), ' ');
            text += i == 0 ? cell + pad : "  " + pad + cell;  // the date left, the figures right
        }
        out << text << "\n";
    }
}

int takingsCommand(const std::vector<std::string>& args, std::ostream& out) {
    CommandLine line(args, {"--from", "--to"}, {"--csv"});
    // The first word is the command itself and the second is the folder, so exactly two words are
    // accepted.
    if (line.words.size() != 2)
        throw CommandError(
            "uso: veltdb takings CARTELLA --from gg/mm/aaaa --to gg/mm/aaaa [--csv]");
    const std::string& folder = line.words[1];
    requireFolder(folder);
    const Date from = line.date("--from"), to = line.date("--to");
    // Equal dates are allowed and give a one-day report.
    if (from > to)
        throw CommandError("il periodo finisce (" + to.toString() + ") prima di cominciare (" +
                           from.toString() + ")");
    printTakings(computeTakings(folder, from, to), line.has("--csv"), out);
    return 0;
}

}  // namespace velt::veltdb
