// veltdb takings and lamps on small folders whose figures are worked out by hand below.
#include <gtest/gtest.h>

#include <sstream>

#include "../engine/engine_test_support.h"
#include "data/catalogue.h"
#include "data/engine/settings.h"
#include "data/engine/work_areas.h"
#include "data/veltdb/lamps_command.h"
#include "data/veltdb/takings_command.h"
#include "data/veltdb/veltdb_commands.h"
#include "veltdb_run.h"

namespace velt::veltdb {
namespace {

using engine::testing::TempDir;

// Turns the gg/mm/aaaa texts used throughout these tests into Dates, so the cases read as the
// reports print them.
Date day(const char* text) {
    return Date::parse(text);
}

// Creates the catalogue table `name` in `dir` and appends one row per call of `fill`.
class TableWriter {
  public:
    // Takes the field list from the catalogue's definition of the table, so the test file has the
    // program's own names, types, widths and decimals, and then opens it exclusively for writing.
    TableWriter(const TempDir& dir, const std::string& name) : area_(1) {
        std::vector<engine::FieldDef> fields;
        for (const FieldSpec& f : findTable(name)->fields)
            fields.push_back({f.name, f.type, f.width, f.decimals});
        engine::createTable(dir.file(name + ".DBF"), fields);
        EXPECT_TRUE(area_.open(dir.file(name + ".DBF"), engine::OpenOptions::exclusive()));
    }
    // Closing happens when the writer leaves scope. In writeServices, writeSubscriptions and the
    // inner block of Lamps::SetUp, that is before any report reads the folder.
    ~TableWriter() { area_.close(); }
    // Each call appends one blank record and returns the same work area, positioned on it, for the
    // caller to fill with put.
    engine::WorkArea& row() {
        area_.append();
        return area_;
    }

  private:
    engine::WorkArea area_;
};

// One PRESTAZI row. deleted defaults to false, so a case names it only when the row must be
// written and then marked deleted.
struct Service {
    const char* date;
    const char* machine;
    int minutes;
    double price;
    bool vouchers;
    bool deleted = false;
};

// Every row gets the same customer and time, so only date, machine, minutes, price and the voucher
// flag vary between cases. Deleted rows are still written, only marked.
void writeServices(const TempDir& dir, const std::vector<Service>& services) {
    TableWriter t(dir, "PRESTAZI");
    for (const Service& s : services) {
        engine::WorkArea& a = t.row();
        a.put("DATA", Value(day(s.date)));
        a.put("ORA", Value("10:00"));
        a.put("CLIENTE", Value("Rossi Anna"));
        a.put("MACCHINA", Value(s.machine));
        a.put("MINUTI", Value(s.minutes));
        a.put("PREZZO", Value(s.price));
        a.put("ABBONAM", Value(s.vouchers));
        if (s.deleted) a.markDeleted();
    }
}

// One ABBONAM pack. writeSubscriptions gives every pack 10 vouchers and the same right-aligned
// customer code.
struct Subscription {
    const char* date;
    double price;
    bool deleted = false;
};

void writeSubscriptions(const TempDir& dir, const std::vector<Subscription>& subscriptions) {
    TableWriter t(dir, "ABBONAM");
    for (const Subscription& s : subscriptions) {
        engine::WorkArea& a = t.row();
        a.put("CLIENTE", Value("         1"));
        a.put("DATA", Value(day(s.date)));
        a.put("BUONI", Value(10));
        a.put("PREZZO", Value(s.price));
        if (s.deleted) a.markDeleted();
    }
}

// January's last day: two services in cash (10,00 and 8,50), one with vouchers (10,00), a pack
// sold for 45,00. 1 February: one service with vouchers (15,00); a deleted one in cash.
// 2 February: no service, a pack for 85,00 (and a deleted one). 3 February: a service in cash
// (10,00) and two packs of 600,00. 15 January: a service (10,00) and a pack (45,00).
class Takings : public ::testing::Test {
  protected:
    // The 15 January rows come last, so the per-day results cannot depend on file order. The
    // lower-case "doccia" service on 3 February still counts in the takings.
    void SetUp() override {
        writeServices(dir, {{"31/01/2026", "DOCCIA", 10, 10.00, false},
                            {"31/01/2026", "LETTINO", 12, 8.50, false},
                            {"31/01/2026", "LETTINO", 12, 10.00, true},
                            {"01/02/2026", "DOCCIA", 15, 15.00, true},
                            {"01/02/2026", "DOCCIA", 20, 20.00, false, true},
                            {"03/02/2026", "doccia", 8, 10.00, false},
                            {"15/01/2026", "DOCCIA", 10, 10.00, false}});
        // The two 600,00 packs on 3 February must add up to one day row of 2 packs and 120000
        // cents. The deleted 45,00 pack on 2 February must count nowhere.
        writeSubscriptions(dir, {{"31/01/2026", 45.00},
                                 {"02/02/2026", 85.00},
                                 {"02/02/2026", 45.00, true},
                                 {"03/02/2026", 600.00},
                                 {"03/02/2026", 600.00},
                                 {"15/01/2026", 45.00}});
    }
    TempDir dir;
};

// Builds a DayTakings in field order: date, services, minutes, cash cents, voucher cents, packs,
// pack cents. A null date gives the empty Date used by the total row. Example for 31/01: 3
// services, 10 + 12 + 12 = 34 minutes, 10,00 + 8,50 = 1850 cents in cash, 1000 cents by vouchers,
// and one 4500-cent pack.
DayTakings row(const char* date, int services, int minutes, int cash, int vouchers, int packs,
               int packCents) {
    return {date ? day(date) : Date(), services, minutes, cash, vouchers, packs, packCents};
}

TEST_F(Takings, FiguresPerDayAndInTotal) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        std::vector<DayTakings> days;
        DayTakings total;
    };
    // Whole period total: services 1 + 3 + 1 + 0 + 1 = 6, minutes 10 + 34 + 15 + 8 = 67, cash 1000
    // + 1850 + 1000 = 3850, packs 1 + 1 + 1 + 2 = 5, pack cents 4500 + 4500 + 8500 + 120000 =
    // 137500. The deleted service and the deleted pack are in none of these.
    const std::vector<Case> cases = {
        {"across the month's end",
         "31/01/2026",
         "01/02/2026",
         {row("31/01/2026", 3, 34, 1850, 1000, 1, 4500), row("01/02/2026", 1, 15, 0, 1500, 0, 0)},
         row(nullptr, 4, 49, 1850, 2500, 1, 4500)},
        {"a day of subscriptions without services",
         "02/02/2026",
         "02/02/2026",
         {row("02/02/2026", 0, 0, 0, 0, 1, 8500)},
         row(nullptr, 0, 0, 0, 0, 1, 8500)},
        {"a day paid by vouchers only",
         "01/02/2026",
         "01/02/2026",
         {row("01/02/2026", 1, 15, 0, 1500, 0, 0)},
         row(nullptr, 1, 15, 0, 1500, 0, 0)},
        {"a day with nothing is left out",
         "04/02/2026",
         "10/02/2026",
         {},
         row(nullptr, 0, 0, 0, 0, 0, 0)},
        {"the whole period",
         "01/01/2026",
         "28/02/2026",
         {row("15/01/2026", 1, 10, 1000, 0, 1, 4500), row("31/01/2026", 3, 34, 1850, 1000, 1, 4500),
          row("01/02/2026", 1, 15, 0, 1500, 0, 0), row("02/02/2026", 0, 0, 0, 0, 1, 8500),
          row("03/02/2026", 1, 8, 1000, 0, 2, 120000)},
         row(nullptr, 6, 67, 3850, 2500, 5, 137500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakingsReport r = computeTakings(dir.path(), day(c.from), day(c.to));
        EXPECT_EQ(r.days, c.days);
        EXPECT_EQ(r.total, c.total);
    }
    // Cash plus packs: 3850 + 137500 = 141350. The 2500 cents paid by vouchers are not added
    // again, since those vouchers were taken in when their pack was sold.
    EXPECT_EQ(row(nullptr, 6, 67, 3850, 2500, 5, 137500).takenCents(), 141350);
}

// Both outputs come from the same report. The table uses a dot for thousands and a comma for
// decimals, pads its columns and puts a line of 120 dashes before the total. The CSV has plain
// decimals, commas between fields, CRLF line ends and no dashed line.
TEST_F(Takings, TableInItalianNumbersAndCsvInPlainOnes) {
    TakingsReport r = computeTakings(dir.path(), day("03/02/2026"), day("03/02/2026"));
    std::ostringstream table, csv;
    printTakings(r, false, table);
    printTakings(r, true, csv);
    EXPECT_EQ(
        table.str(),
        "Data        Prestazioni  Minuti  Incasso prestazioni  Pagato con buoni  "
        "Abbonamenti  Incasso abbonamenti  Incasso totale\n"
        "03/02/2026            1       8                10,00              0,00            "
        "2             1.200,00        1.210,00\n" +
            std::string(120, '-') +
            "\n"
            "Totale                1       8                10,00              0,00            "
            "2             1.200,00        1.210,00\n");
    EXPECT_EQ(csv.str(),
              "Data,Prestazioni,Minuti,Incasso prestazioni,Pagato con buoni,Abbonamenti,"
              "Incasso abbonamenti,Incasso totale\r\n"
              "03/02/2026,1,8,10.00,0.00,2,1200.00,1210.00\r\n"
              "Totale,1,8,10.00,0.00,2,1200.00,1210.00\r\n");
}

using testing::Result;
using testing::veltdb;

// Every refusal must exit with code 2, write nothing to standard output and start its message with
// "veltdb: ". The folder and date checks are shared by takings and lamps.
TEST_F(Takings, CommandLineMistakesAreRefusedClearly) {
    TempDir notData;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"takings", dir.path(), "--from", "01/02/2026"}, "manca --to gg/mm/aaaa"},
        {{"takings", dir.path(), "--from", "31/02/2026", "--to", "01/03/2026"},
         "--from: data non valida \"31/02/2026\""},
        {{"takings", dir.path(), "--from", "1/2/26", "--to", "01/03/2026"},
         "--from: data non valida \"1/2/26\""},
        {{"takings", dir.path(), "--from", "02/02/2026", "--to", "01/02/2026"},
         "il periodo finisce (01/02/2026) prima di cominciare (02/02/2026)"},
        {{"takings", dir.path(), "--from", "01/02/2026", "--to", "01/03/2026", "--days", "3"},
         "opzione sconosciuta --days"},
        {{"takings", dir.path(), "--from"}, "manca il valore di --from"},
        {{"takings", "/nessuna/cartella", "--from", "01/02/2026", "--to", "01/03/2026"},
         "la cartella /nessuna/cartella non esiste"},
        {{"takings", notData.path(), "--from", "01/02/2026", "--to", "01/03/2026"},
         "non ha la tabella PRESTAZI.DBF"},
        {{"lamps", dir.path(), "--days", "0"},
         "--days vuole un numero intero da 1 a 3660, non \"0\""},
        {{"lamps", dir.path(), "--days", "7x"}, "--days vuole un numero intero"},
        {{"lamps"}, "uso: veltdb lamps CARTELLA [--days N]"},
    };
    for (const Case& c : cases) {
        // These cases carry no name, so the last argument identifies a failing case.
        SCOPED_TRACE(c.args.back());
        Result r = veltdb(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("veltdb: "), std::string::npos);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // --csv placed before --from shows that the options are accepted in any order. On 2 February
    // only the 85,00 pack counts; the deleted 45,00 pack does not.
    Result ok =
        veltdb({"takings", dir.path(), "--csv", "--from", "02/02/2026", "--to", "02/02/2026"});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_NE(ok.out.find("02/02/2026,0,0,0.00,0.00,1,85.00,85.00\r\n"), std::string::npos);
}

// Machines in name order: DOCCIA with 1.200 minutes left, LETTINO ERGOLINE (its services hold
// the first 15 letters) with 100, TRIFACCIALE never used, VECCHIA already 35 minutes past its
// lamps. Today is 10/02/2026.
class Lamps : public ::testing::Test {
  protected:
    // Every machine gets DURATA 500, and RESIDUI is written directly rather than derived from it.
    // The machines are written out of name order, so the forecast itself must sort them.
    void SetUp() override {
        {
            TableWriter t(dir, "MACCHINE");
            for (auto [name, left] :
                 std::vector<std::pair<const char*, int>>{{"VECCHIA", -35},
                                                          {"TRIFACCIALE", 18000},
                                                          {"DOCCIA", 1200},
                                                          {"LETTINO ERGOLINE", 100}}) {
                engine::WorkArea& a = t.row();
                a.put("MACCHINA", Value(name));
                a.put("DURATA", Value(500));
                a.put("RESIDUI", Value(left));
            }
        }
        // The "doccia" row counts for DOCCIA, which shows that machine names match regardless of
        // letter case. The 04/02 service with an empty machine goes to no machine. VECCHIA's 03/02
        // service falls inside the 10-day and 30-day windows but not the 1-day one.
        writeServices(dir, {{"31/01/2026", "DOCCIA", 30, 10, false},
                            {"01/02/2026", "DOCCIA", 15, 10, false},
                            {"05/02/2026", "doccia", 25, 10, true},
                            {"06/02/2026", "DOCCIA", 99, 10, false, true},
                            {"11/02/2026", "DOCCIA", 50, 10, false},
                            {"09/02/2026", "LETTINO ERGOLIN", 12, 10, false},
                            {"10/02/2026", "LETTINO ERGOLIN", 12, 10, false},
                            {"06/02/2026", "LETTINO", 5, 10, false},
                            {"03/02/2026", "VECCHIA", 10, 10, false},
                            {"04/02/2026", "", 20, 10, false}});
    }
    TempDir dir;
    // A fixed today makes every window and run-out date reproducible.
    const Date today = day("10/02/2026");
};

TEST_F(Lamps, MinutesLeftRateAndRunOutDate) {
    // 10 days (01/02 to 10/02): DOCCIA 15 + 25 = 40 minutes, 4,0 a day, 1200 / 4 = 300 days;
    // LETTINO ERGOLINE 24 minutes, 2,4 a day, 100 / 2,4 = 41,7 so 42 days. The service on
    // "LETTINO" alone names no machine, the deleted one and the one after today do not count.
    // 30 days (12/01 to 10/02): DOCCIA 70 minutes, 2,3 a day, 1200 x 30 / 70 = 514,3 so 515;
    // LETTINO ERGOLINE 100 x 30 / 24 = 125 days. 1 day: LETTINO ERGOLINE 100 / 12 = 8,3 so 9.
    using O = LampForecast::Outlook;
    // A null date marks the outlooks that carry no run-out date; only kOnDate cases are compared
    // on runsOut.
    struct Expected {
        std::string machine;
        int used;
        O outlook;
        const char* date;
    };
    struct Case {
        int days;
        std::vector<Expected> machines;
    };
    // In the 1-day window only 10/02 counts: DOCCIA has no use and becomes kNever. VECCHIA is
    // still kExhausted with 0 minutes used, because its residual is already below zero. Date
    // check: 10/02/2026 plus 42 days is 18 days to 28/02 plus 24 in March, giving 24/03.
    const std::vector<Case> cases = {
        {10,
         {{"DOCCIA", 40, O::kOnDate, "07/12/2026"},
          {"LETTINO ERGOLINE", 24, O::kOnDate, "24/03/2026"},
          {"TRIFACCIALE", 0, O::kNever, nullptr},
          {"VECCHIA", 10, O::kExhausted, nullptr}}},
        {30,
         {{"DOCCIA", 70, O::kOnDate, "10/07/2027"},
          {"LETTINO ERGOLINE", 24, O::kOnDate, "15/06/2026"},
          {"TRIFACCIALE", 0, O::kNever, nullptr},
          {"VECCHIA", 10, O::kExhausted, nullptr}}},
        {1,
         {{"DOCCIA", 0, O::kNever, nullptr},
          {"LETTINO ERGOLINE", 12, O::kOnDate, "19/02/2026"},
          {"TRIFACCIALE", 0, O::kNever, nullptr},
          {"VECCHIA", 0, O::kExhausted, nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        // The forecast is compared by position, so its name order is checked too. The size
        // assertion keeps index i valid in both vectors.
        std::vector<LampForecast> f = forecastLamps(dir.path(), c.days, today);
        ASSERT_EQ(f.size(), c.machines.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            SCOPED_TRACE(c.machines[i].machine);
            EXPECT_EQ(f[i].machine, c.machines[i].machine);
            EXPECT_EQ(f[i].minutesUsed, c.machines[i].used);
            EXPECT_EQ(f[i].outlook, c.machines[i].outlook);
            if (c.machines[i].date) {
                EXPECT_EQ(f[i].runsOut.toString(), c.machines[i].date);
            }
        }
    }
}

// Remaining minutes are printed as stored, with a thousands dot and even when negative (-35). The
// daily rate has one decimal: VECCHIA's 10 minutes over 10 days gives 1,0. A machine never used
// prints "mai" and an exhausted one prints "esaurite".
TEST_F(Lamps, PrintedTable) {
    std::ostringstream out;
    printLamps(forecastLamps(dir.path(), 10, today), out);
    EXPECT_EQ(out.str(),
              "Macchina          Minuti residui  Media al giorno  Esaurimento\n"
              "DOCCIA                     1.200              4,0  07/12/2026\n"
              "LETTINO ERGOLINE             100              2,4  24/03/2026\n"
              "TRIFACCIALE               18.000              0,0  mai\n"
              "VECCHIA                      -35              1,0  esaurite\n");
}

}  // namespace
}  // namespace velt::veltdb
