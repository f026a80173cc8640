// The customer register over 100,000 customers: both birthday reminders' walks at start-up, the
// register opened with its first page painted, one typed letter of the incremental search, and
// the save of a new customer with its code. Prints one "NAME VALUE ms" line per figure.
// The register is opened as the operator opens it, from the program's main window already on
// screen: the process-wide loading of the font database happens while that window is built and
// painted, and is reported apart as "main-window".
// Usage: bench_customers [CUSTOMERS] (default 100,000).
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/birthdays.h"
#include "app/main_window.h"
#include "bench_timing.h"
#include "customers/customer_entry.h"
#include "customers/customers.h"
#include "data/catalogue.h"
#include "data/engine/work_areas.h"
#include "data/upgrade.h"
#include "registers/register_table.h"
#include "util/date.h"
#include "util/prompt.h"

using namespace velt;

namespace {

using velt::bench::Clock;
using velt::bench::figure;
using velt::bench::msSince;

const char* kSurnames[] = {"ROSSI",    "BIANCHI", "VERDI",  "NERI",    "BRUNO",    "GALLI",
                           "COSTA",    "FONTANA", "MARINO", "GRECO",   "LOMBARDI", "MORETTI",
                           "BARBIERI", "RICCI",   "CONTI",  "DE LUCA", "MANCINI",  "ROMANO"};
const char* kNames[] = {"MARIA", "ANNA", "LUCIA", "PAOLA", "SARA", "ELENA", "GIULIA", "CHIARA"};

// The customers, appended with both indexes kept up to date.
void fillCustomers(std::uint32_t count) {
    std::mt19937 rng(1997);
    engine::WorkAreas::select(0);
    engine::WorkArea& a = engine::WorkAreas::current();
    engine::OpenOptions exclusive;
    exclusive.shared = false;
    if (!a.open("CLIENTI", exclusive)) std::exit(1);
    for (const std::string& index : findTable("CLIENTI")->indexes) a.addIndex(index + ".NTX");
    const Date first = Date::fromYmd(1940, 1, 1);
    for (std::uint32_t i = 1; i <= count; ++i) {
        a.append();
        std::string code = std::to_string(i);
        code.insert(0, 10 - code.size(), ' ');
        a.put("CODICE", Value(code));
        a.put("CLIENTE", Value(std::string(kSurnames[rng() % 18]) + " " + kNames[rng() % 8] + " " +
                               std::to_string(i)));
        a.put("NATOIL", Value(first + static_cast<std::int64_t>(rng() % 25000)));
        a.put("BARRE", Value(std::to_string(8000000000000ULL + i)));
    }
    a.flush();
    a.close();
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint32_t count =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    char pattern[] = "/tmp/velt-bench-customers-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::filesystem::current_path(pattern);
    ScriptedPrompt seam;
    ScopedPrompt use(seam);
    if (!AGGIORNADATABASE()) return 1;
    auto start = Clock::now();
    fillCustomers(count);
    std::printf("customers %u rows\n", count);
    figure("customers-build", msSince(start));

    const Date today = Date::fromYmd(2026, 3, 20);
    start = Clock::now();
    const std::string todays = birthdayList(today, Birthdays::Today);
    const std::string inTen = birthdayList(today, Birthdays::InTenDays);
    figure("birthdays-startup", msSince(start));
    std::printf("birthdays-listed %zu names\n", (todays.size() + inTen.size()) / 41);

    // The main window on screen, as when the operator chooses "Clienti...".
    start = Clock::now();
    MainWindow main;
    main.window().hWnd->show();
    if (QWidget* client = main.window().clientWidget()) client->repaint();
    figure("main-window", msSince(start));

    // The register opened from the menu: timed until its first page has been painted; then
    // each letter typed in the list, and the register closed.
    double opened = 0, typedTotal = 0;
    int letters = 0;
    start = Clock::now();
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) std::exit(2);
        dlg->repaint();
        opened = msSince(start);
        QWidget* list = dlg->focusWidget();
        for (const char* key : {"M", "A", "R", "I", "N", "O", " ", "E"}) {
            const auto t = Clock::now();
            QTest::keyClicks(list, key);
            list->repaint();
            typedTotal += msSince(t);
            ++letters;
        }
        dlg->reject();
    });
    CLIENTI();
    figure("customers-open", opened);
    figure("customers-keysearch", typedTotal / letters);

    // New customers saved as "&Conferma" saves them: duplicate test, append, code, write.
    constexpr int kSaves = 50;
    registers::RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    const registers::EntrySpec spec = customerEntry();
    start = Clock::now();
    for (int i = 0; i < kSaves; ++i) {
        registers::EntryForm form(table, spec, true);
        form.set("CLIENTE", Value("NUOVO CLIENTE " + std::to_string(i)));
        if (!form.save()) return 3;
    }
    figure("customer-save", msSince(start) / kSaves);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(pattern);
    return 0;
}
