// The service register over 1,000,000 services and 50,000 customers, driven through its real
// dialogs offscreen: opening on the most recent service, saving a new service, deleting one,
// three searches and the title's counts under a view; and the same three searches answered by
// SQLite over the same rows. Prints "NAME VALUE ms" lines (the comparisons as "NAME RATIO ratio").
//
// search-customer, search-notes, search-month: wall time from "&Conferma" in the search dialog
// to the register repainted on its first page, the view built over the register's table.
//
// search-*-vs-sqlite: CPU time (user and system, CLOCK_PROCESS_CPUTIME_ID) of the same search
// work on both sides, median of kRuns runs with warm caches. Ours: the call "&Conferma" makes
// (searchServices), building the view index of the matches in date-and-time order over the
// register's open table, from a register without a view; no dialog and no painting. SQLite's:
// one table of the same rows under the same record numbers, with an index on (data, ora), the
// notes as a column and ANALYZE run, a prepared query `SELECT rowid ... ORDER BY data, ora` with
// the same criteria (the customer name whole and case-blind, the notes text anywhere and
// case-blind, a month's dates with both ends included), stepped to its last row; its better
// plan counts, its own or a full scan with a sort (NOT INDEXED). Both sides must find the same
// number of rows.
// Usage: bench_services [SERVICES] [CUSTOMERS] (default 1,000,000 and 50,000).
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/config/settings.h"
#include "bench_timing.h"
#include "data/access.h"
#include "data/catalogue.h"
#include "data/engine/work_areas.h"
#include "data/upgrade.h"
#include "registers/register_table.h"
#include "services/service_register.h"
#include "services/services.h"
#include "util/failure.h"
#include "util/prompt.h"

using namespace velt;
using namespace velt::engine;

namespace {

using velt::bench::Clock;
using velt::bench::figure;
using velt::bench::msSince;

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const char* kTypes[] = {"LETTINO", "DOCCIA", "VISO", "TRIFACCIALE"};
const char* kMachines[] = {"SOLE 1", "SOLE 2", "DOCCIA 1", "VISO RAPIDO"};
const char* kNotes[] = {"cliente puntuale", "pelle sensibile, ridurre i minuti",
                        "Prima ABBRONZATURA", "chiede crema dopo sole", "lampade nuove"};
const Date kFirstDay = Date::fromYmd(1997, 1, 1);
constexpr int kDays = 10950;  // thirty years of services
constexpr int kRuns = 5;      // each compared search is timed this often; the median counts

std::string customerName(std::uint32_t n) {
    char text[48];
    std::snprintf(text, sizeof text, "CLIENTE %05u", n);
    return text;
}

struct Row {
    std::uint32_t recno = 0;
    std::string date, time, customer, type, machine, notes;
    int minutes;
    double price;
    bool paid;
};

// The services, the same for the table and for SQLite.
std::vector<Row> makeRows(std::uint32_t services, std::uint32_t customers) {
    std::mt19937 rng(4242);
    std::vector<Row> rows(services);
    for (Row& r : rows) {
        r.date = (kFirstDay + static_cast<std::int64_t>(rng() % kDays)).dtos();
        char t[16];
        std::snprintf(t, sizeof t, "%02u:%02u", static_cast<unsigned>(8 + rng() % 12),
                      static_cast<unsigned>(rng() % 60));
        r.time = t;
        r.customer = customerName(1 + static_cast<std::uint32_t>(rng() % customers));
        r.type = kTypes[rng() % 4];
        r.machine = kMachines[rng() % 4];
        r.minutes = static_cast<int>(5 + rng() % 20);
        r.price = static_cast<double>(rng() % 5000) / 100.0;
        r.paid = rng() % 3 == 0;
        if (rng() % 20 == 0) r.notes = kNotes[rng() % 5];
    }
    return rows;
}

void rebuildIndexes(const std::string& table) {
    DBOPEN(true, table, {}, false);
    for (const std::string& name : findTable(table)->indexes) {
        const CatalogueIndex* index = findIndex(name);
        ORDCONDSET(kIndexCondition, notDeleted());
        ORDBUILD(name, {}, index->keyText, catalogueKey(*index));
    }
    DBCLOSE();
}

void fillTables(const std::vector<Row>& rows, std::uint32_t customers) {
    WorkArea a(900);
    OpenOptions exclusive;
    exclusive.shared = false;
    a.open("PRESTAZI", exclusive);
    for (const Row& r : rows) {
        a.append();
        a.put(1, Value(Date::fromDtos(r.date)));
        a.put(2, Value(r.time));
        a.put(3, Value(r.customer));
        a.put(4, Value(r.type));
        a.put(5, Value(r.machine));
        a.put(6, Value(r.minutes));
        a.put(7, Value(r.price));
        a.put(8, Value(r.paid));
        if (!r.notes.empty()) a.put(9, Value(r.notes));
    }
    a.close();
    a.open("CLIENTI", exclusive);
    for (std::uint32_t n = 1; n <= customers; ++n) {
        a.append();
        char code[16];
        std::snprintf(code, sizeof code, "%10u", n);
        a.put("CODICE", Value(std::string(code)));
        a.put("CLIENTE", Value(customerName(n)));
        char bar[16];
        std::snprintf(bar, sizeof bar, "80%011u", n);
        a.put("BARRE", Value(std::string(bar)));
    }
    a.close();
    a.open("ABBONAM", exclusive);
    for (std::uint32_t n = 1; n <= customers; ++n) {
        a.append();
        char code[16];
        std::snprintf(code, sizeof code, "%10u", n);
        a.put("CLIENTE", Value(std::string(code)));
        a.put("DATA", Value(Date::fromYmd(2026, 1, 1)));
        a.put("BUONI", Value(100));
        a.put("RESIDUI", Value(100));
    }
    a.close();
    a.open("MACCHINE", exclusive);
    for (const char* m : kMachines) {
        a.append();
        a.put("MACCHINA", Value(std::string(m)));
        a.put("DURATA", Value(1000));
        a.put("RESIDUI", Value(60000));
    }
    a.close();
    a.open("TIPIPRE", exclusive);
    for (const char* t : kTypes) {
        a.append();
        a.put("TIPO", Value(std::string(t)));
        a.put("MINUTI", Value(10));
        a.put("PREZZO", Value(20.0));
    }
    a.close();
    for (const char* t : {"PRESTAZI", "CLIENTI", "ABBONAM", "MACCHINE", "TIPIPRE"})
        rebuildIndexes(t);
}

// The services as the table holds them now (the register's saves and deletes included), each
// under its record number, for SQLite to answer over the same rows.
std::string rtrimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<Row> tableRows() {
    std::vector<Row> rows;
    WorkArea a(900);
    a.open("PRESTAZI", OpenOptions::sharedAs("SNAPSHOT"));
    for (a.goTop(); !a.eof(); a.skip(1)) {
        Row r;
        r.recno = a.recno();
        r.date = a.get(1).date().dtos();
        r.time = rtrimmed(a.get(2).text());
        r.customer = rtrimmed(a.get(3).text());
        r.type = rtrimmed(a.get(4).text());
        r.machine = rtrimmed(a.get(5).text());
        r.minutes = static_cast<int>(a.get(6).num());
        r.price = a.get(7).num();
        r.paid = a.get(8).logical();
        r.notes = a.get(9).text();
        rows.push_back(std::move(r));
    }
    a.close();
    return rows;
}

// ---- driving the dialogs --------------------------------------------------------------------

QDialog* topDialog() {
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// Runs `script` on the next modal dialog that is not `under`.
void onNext(QDialog* under, std::function<void(QDialog*)> script) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        QDialog* dlg = topDialog();
        if (!dlg || dlg == under || !dlg->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        QApplication::processEvents();
        script(dlg);
    });
    poll->start(1);
}

QPushButton* button(QDialog* dlg, const char* label) {
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->text() == QString::fromLatin1(label)) return b;
    std::fprintf(stderr, "no button %s\n", label);
    std::exit(1);
}

void click(QDialog* dlg, const char* label) {
    QPushButton* b = button(dlg, label);
    b->setFocus();
    QApplication::processEvents();
    b->click();
    QApplication::processEvents();
}

std::vector<QWidget*> edits(QDialog* dlg) {
    std::vector<QWidget*> found;
    for (QObject* c : dlg->children())
        if (auto* e = qobject_cast<QLineEdit*>(c)) found.push_back(e);
    return found;
}

void typeInto(QWidget* field, const std::string& text) {
    field->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(field, QString::fromStdString(text));
    QApplication::processEvents();
}

void choose(QDialog* dlg, int list, const char* text) {
    std::vector<QComboBox*> lists;
    for (QObject* c : dlg->children())
        if (auto* b = qobject_cast<QComboBox*>(c)) lists.push_back(b);
    QComboBox* box = lists[static_cast<std::size_t>(list)];
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).trimmed() == QString::fromLatin1(text)) {
            box->setCurrentIndex(i);
            emit box->activated(i);
            QApplication::processEvents();
            return;
        }
    }
}

struct Timed {
    double ms = 0, cpu = 0;
};

// A search through "&Ricerca": the criteria typed, then from "&Conferma" to the list repainted.
Timed timedSearch(QDialog* reg, const std::function<void(QDialog*)>& fill) {
    Timed t;
    Clock::time_point start;
    double cpu0 = 0;
    onNext(reg, [&](QDialog* dlg) {
        fill(dlg);
        start = Clock::now();
        cpu0 = cpuMs();
        click(dlg, "&Conferma");
    });
    click(reg, "&Ricerca");
    reg->repaint();
    t.ms = msSince(start);
    t.cpu = cpuMs() - cpu0;
    return t;
}

// ---- SQLite ---------------------------------------------------------------------------------

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3* sqliteOf(const std::vector<Row>& rows, const std::string& path) {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db,
                       "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF;"
                       "CREATE TABLE p(id INTEGER PRIMARY KEY, data TEXT, ora TEXT, cliente TEXT, "
                       "prestazio TEXT,"
                       " macchina TEXT, minuti INTEGER, prezzo REAL, abbonam INTEGER, note TEXT);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          db, "create");
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO p VALUES(?10,?1,?2,?3,?4,?5,?6,?7,?8,?9)", -1, &ins,
                             nullptr),
          db, "prepare");
    for (const Row& r : rows) {
        sqlite3_bind_text(ins, 1, r.date.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, r.time.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, r.customer.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, r.type.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 5, r.machine.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(ins, 6, r.minutes);
        sqlite3_bind_double(ins, 7, r.price);
        sqlite3_bind_int(ins, 8, r.paid ? 1 : 0);
        sqlite3_bind_text(ins, 9, r.notes.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(ins, 10, r.recno);
        check(sqlite3_step(ins), db, "insert");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT; CREATE INDEX p_when ON p(data, ora); ANALYZE;", nullptr,
                       nullptr, nullptr),
          db, "index");
    return db;
}

// CPU time of one query, every row id fetched.
double sqliteCpu(sqlite3* db, const char* sql, const std::vector<std::string>& args,
                 std::uint64_t* count) {
    const double cpu0 = cpuMs();
    sqlite3_stmt* q = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &q, nullptr), db, "prepare");
    for (std::size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_text(q, static_cast<int>(i + 1), args[i].c_str(), -1, SQLITE_STATIC);
    std::uint64_t n = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
        (void)sqlite3_column_int64(q, 0);
        ++n;
    }
    sqlite3_finalize(q);
    *count = n;
    return cpuMs() - cpu0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint32_t services =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    const std::uint32_t customers =
        argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 50000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    char pattern[] = "/tmp/velt-bench-services-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    std::filesystem::current_path(dir);
    setFailureHandler([](const Failure& f) -> Value {
        if (f.genCode == gen::kZeroDivision) return Value(0);
        throw FailureError(f);
    });
    ScriptedPrompt seam;  // every question answered OK
    ScopedPrompt use(seam);
    MKCFG();
    std::ofstream("VELT.CFG") << "[Vars]\r\nCFG_PREZZO=N10\r\n";
    if (!AGGIORNADATABASE()) return 1;

    auto start = Clock::now();
    const std::vector<Row> rows = makeRows(services, customers);
    fillTables(rows, customers);
    std::printf("services %u rows\ncustomers %u rows\n", services, customers);
    figure("tables-build", msSince(start));

    // services-open: from the call to the first page painted, the register on its last row.
    // (The first dialog of the process loads the fonts; the program has painted its main window
    // before, so one opening is done first.)
    for (int round = 0; round < 2; ++round) {
        double opened = 0;
        start = Clock::now();
        onNext(nullptr, [&](QDialog* reg) {
            reg->repaint();
            opened = msSince(start);
            click(reg, "&Chiudi");
        });
        PRESTAZIONI();
        if (round == 1) figure("services-open", opened);
    }

    std::vector<double> saves, deletes;
    Timed customer, notes, month;
    double titleCounts = 0;
    onNext(nullptr, [&](QDialog* reg) {
        // service-save: a new service, from "&Conferma" to the register redrawn.
        for (int i = 0; i < 15; ++i) {
            Clock::time_point t0;
            onNext(reg, [&, i](QDialog* entry) {
                auto f = edits(entry);
                typeInto(f[1], "23" + std::to_string(10 + i));
                typeInto(f[2], "8000000000" + std::to_string(100 + i));
                QTest::keyClick(f[2], Qt::Key_Return);
                choose(entry, 0, "LETTINO");
                choose(entry, 1, "SOLE 1");
                t0 = Clock::now();
                click(entry, "&Conferma");
            });
            click(reg, "&Aggiungi");
            reg->repaint();
            saves.push_back(msSince(t0));
        }
        // service-delete: "&Elimina" answered OK, vouchers and minutes given back.
        for (int i = 0; i < 15; ++i) {
            const auto t0 = Clock::now();
            click(reg, "&Elimina");
            reg->repaint();
            deletes.push_back(msSince(t0));
        }
        customer = timedSearch(reg, [&](QDialog* dlg) {
            // The picker on the customer's name: F4, the name typed, Enter.
            auto* poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, [=] {
                QWidget* list = QApplication::focusWidget();
                if (!list || list->window() == dlg) return;
                poll->stop();
                poll->deleteLater();
                QTest::keyClicks(list, QString::fromStdString(customerName(4242)));
                QTest::keyClick(list, Qt::Key_Return);
            });
            poll->start(1);
            QWidget* field = edits(dlg)[3];
            field->setFocus();
            QTest::keyClick(field, Qt::Key_F4);
            QApplication::processEvents();
        });
        notes = timedSearch(reg, [](QDialog* dlg) { typeInto(edits(dlg)[4], "abbronzatura"); });
        month = timedSearch(reg, [](QDialog* dlg) {
            typeInto(edits(dlg)[0], "01032020");
            typeInto(edits(dlg)[1], "31032020");
        });
        std::fprintf(stderr, "after the month search: %s\n",
                     reg->windowTitle().toLocal8Bit().constData());
        click(reg, "&Chiudi");
    });
    PRESTAZIONI();
    figure("service-save", median(saves));
    figure("service-delete", median(deletes));
    figure("search-customer", customer.ms);
    figure("search-notes", notes.ms);
    figure("search-month", month.ms);

    // The three searches of the register, as "&Conferma" gives them to the table.
    services::ServiceSearch byCustomer, byNotes, byMonth;
    byCustomer.customer = customerName(4242);
    byNotes.notes = "abbronzatura";
    byMonth.from = Date::fromYmd(2020, 3, 1);
    byMonth.to = Date::fromYmd(2020, 3, 31);

    // search-title-counts: both counts with a customer view active.
    std::vector<double> ours[3];
    std::uint64_t found[3] = {};
    {
        registers::RegisterTable table("PRESTAZI", {"PRESTAZI"});
        services::searchServices(table, byCustomer);
        std::vector<double> runs;
        for (int i = 0; i < 20; ++i) {
            const auto t0 = Clock::now();
            const std::string title = services::serviceTitle(table);
            runs.push_back(msSince(t0));
            if (i == 0) std::fprintf(stderr, "title with a view: %s\n", title.c_str());
        }
        titleCounts = median(runs);
        // The search work alone for the comparisons: the view built over the register's table
        // by the call "&Conferma" makes, without the dialog and the painting.
        const services::ServiceSearch* searches[3] = {&byCustomer, &byNotes, &byMonth};
        for (int s = 0; s < 3; ++s) {
            for (int run = 0; run < kRuns; ++run) {
                table.clearView();
                const double cpu0 = cpuMs();
                services::searchServices(table, *searches[s]);
                ours[s].push_back(cpuMs() - cpu0);
            }
            found[s] = table.shownCount();
        }
    }
    figure("search-title-counts", titleCounts);

    sqlite3* db = sqliteOf(tableRows(), dir + "/services.sqlite");
    // Each search as SQLite plans it, and as one pass over the table with a sort: its planner
    // walks the date index and looks every row up for the customer and the notes, so the
    // better of the two counts.
    const char* where[3] = {"upper(cliente) = upper(?1)", "instr(upper(note), upper(?1)) > 0",
                            "data BETWEEN ?1 AND ?2"};
    const std::vector<std::string> args[3] = {
        {byCustomer.customer}, {byNotes.notes}, {byMonth.from.dtos(), byMonth.to.dtos()}};
    const char* names[3] = {"search-customer-vs-sqlite", "search-notes-vs-sqlite",
                            "search-month-vs-sqlite"};
    int status = 0;
    for (int s = 0; s < 3; ++s) {
        std::vector<double> theirs;
        std::uint64_t n = 0;
        for (const char* from : {"p", "p NOT INDEXED"}) {
            const std::string sql = std::string("SELECT rowid FROM ") + from + " WHERE " +
                                    where[s] + " ORDER BY data, ora";
            std::vector<double> plan;
            for (int run = 0; run < kRuns; ++run)
                plan.push_back(sqliteCpu(db, sql.c_str(), args[s], &n));
            if (theirs.empty() || median(plan) < median(theirs)) theirs = plan;
        }
        std::fprintf(stderr, "%s: %llu rows, ours %.3f ms cpu, sqlite %.3f ms cpu\n", names[s],
                     static_cast<unsigned long long>(found[s]), median(ours[s]), median(theirs));
        if (n != found[s]) {
            std::fprintf(stderr, "%s: sqlite found %llu rows\n", names[s],
                         static_cast<unsigned long long>(n));
            status = 1;
        }
        std::printf("%s %.3f ratio\n", names[s], median(ours[s]) / median(theirs));
    }
    sqlite3_close(db);

    CLOSEALL();
    std::filesystem::current_path("/");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
