// The printed service list: a columnar report of the printing library over the service
// register's own work area. The report walks the register's order and any search view from the
// first row, totals the prices, and leaves the work area on the row it started from.
#include <cstdio>
#include <string>

#include "data/engine/work_area.h"
#include "print/report.h"
#include "services/service_register.h"

namespace velt::services {

namespace {

LineFn text(std::string t) {
    return [t = std::move(t)] { return Value(t); };
}

const LineFn kBlank = [] { return Value(std::string()); };

}  // namespace

void STAMPA(registers::RegisterTable& table) {
    engine::WorkArea& wa = table.area();
    ReportSpec spec;
    spec.cDocument = "Stampa tabulato prestazioni";
    spec.aHeader = {TReport::Hdr("STAMPA TABULATO PRESTAZIONI"), kBlank, kBlank, kBlank};
    spec.aFont = {ReportFont{"Arial", 10}, ReportFont{"Arial", 10, true}};
    TReport rpt(spec);
    const auto field = [&wa](const char* name) { return [&wa, name] { return wa.get(name); }; };
    // The date itself, not its text: a date column of 7 is measured as eight letters "B",
    // which the whole "dd/mm/yyyy" needs; an empty date prints nothing.
    rpt.AddColumn({text("DATA")}, {field("DATA")}, {}, 7, false, "CENTER");
    rpt.AddColumn({text("ORA")}, {field("ORA")}, {}, 5, false, "CENTER");
    rpt.AddColumn({text("CLIENTE")}, {field("CLIENTE")}, {}, 20);
    rpt.AddColumn({text("TIPO")}, {field("PRESTAZIO")});
    rpt.AddColumn({text("MACCHINA")}, {field("MACCHINA")}, {}, 11);
    rpt.AddColumn({text("MIN")}, {[&wa] {
                      const long minutes = static_cast<long>(wa.get("MINUTI").num());
                      char shown[8] = "";
                      if (minutes != 0) std::snprintf(shown, sizeof shown, "%2ld", minutes);
                      return Value(std::string(shown));
                  }},
                  {}, 4, false, "RIGHT");
    rpt.AddColumn({text("PREZZO")}, {field("PREZZO")}, {"@EZ 999,999.99"}, std::nullopt, true,
                  "RIGHT");
    rpt.AddColumn({text("ABB.")},
                  {[&wa] { return Value(std::string(wa.get("ABBONAM").logical() ? "X" : "")); }},
                  {}, std::nullopt, false, "CENTER");
    rpt.SetColTitFont(2);
    rpt.cGrandTotal = "TOTALE";
    rpt.Activate();
}

}  // namespace velt::services
