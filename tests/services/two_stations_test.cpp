// Two stations record services at once on one data folder: each is this test program started
// again as a child process, saving through the real entry form. Three machines and ten time
// slots leave room for thirty bookings, so most saves meet a machine already booked.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <tuple>

#include "app/config/settings.h"
#include "service_fixture.h"

namespace velt::test {
namespace {

// Each station makes 300 attempts against thirty possible bookings, so most of them must be
// refused; saved plus refused is checked against this count.
constexpr int kAttempts = 300;
// These starting balances are read back at the end. Each paid service takes one voucher from its
// customer's pack, and each service takes ten minutes from its machine.
constexpr int kStartVouchers = 500;
constexpr int kStartMinutes = 10000;
// The barcodes read into the form, one per customer, in the same order as the CLIENTI rows added
// below.
const char* const kCodes[] = {"1000000000001", "1000000000002", "1000000000003"};
const char* const kMachines[] = {"SOLE 1", "SOLE 2", "SOLE 3"};

struct Attempt {
    std::string time;  // "HHMM" as typed
    int machine;
    int customer;
    bool paid;
};

// Spreads the attempts over ten hourly slots and three machines, offset by station so the two
// stations collide at different points. For example, station 1 with i = 0 gives slot 3, time 1200,
// machine (0 + 1) % 3 = SOLE 2, customer 0, paid.
Attempt attempt(int station, int i) {
    const int slot = (i + station * 3) % 10;
    char time[8];
    std::snprintf(time, sizeof time, "%02d00", 9 + slot);
    return {time, (i / 10 + station) % 3, i % 3, i % 2 == 0};
}

// Fills the form of one attempt and confirms it.
void fill(QDialog* entry, const Attempt& a) {
    auto f = fields(entry);
    typeInto(f[kDate], "14032026");
    typeInto(f[kTime], a.time.c_str());
    readCode(entry, kCodes[a.customer]);
    choose(lists(entry)[kType], "SEDUTA");
    choose(lists(entry)[kMachine], kMachines[a.machine]);
    if (a.paid) checkBox(entry)->click();
    click(entry, "&Conferma");
}

// The child: records its attempts and writes how many were saved and refused.
TEST(Station, RecordsServices) {
    // Only the parent test sets both variables before exec, so an ordinary run skips this test.
    const char* folder = std::getenv("VELT_STATION_FOLDER");
    const char* number = std::getenv("VELT_STATION");
    if (!folder || !number) GTEST_SKIP() << "run by TwoStations as a child process";
    const int station = std::atoi(number);
    ASSERT_EQ(::chdir(folder), 0);
    // A zero division is answered with 0 instead of failing the child; any other failure is
    // thrown.
    setFailureHandler([](const Failure& f) -> Value {
        if (f.genCode == gen::kZeroDivision) return Value(0);
        throw FailureError(f);
    });
    app();
    ScriptedPrompt seam;
    ScopedPrompt use(seam);
    ConfigScope settings = LoadConfig();
    int saved = 0, refused = 0;
    for (int i = 0; i < kAttempts; ++i) {
        const Attempt a = attempt(station, i);
        int shown = 0;
        // The entry form runs modally inside PRESTAZ, so a 2 ms timer drives it. The velt-seen
        // property marks each dialog so that it is handled only once.
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QDialog* dlg = topDialog();
            if (!dlg || !dlg->isVisible() || dlg->property("velt-seen").toBool()) return;
            dlg->setProperty("velt-seen", true);
            // The first form shown is filled in; a second showing means the save was refused, and
            // that form is cancelled.
            if (shown++ == 0) {
                fill(dlg, a);
            } else {
                click(dlg, "&Annulla");  // shown again after a refusal: unchanged, closes
            }
        });
        driver.start(2);
        {
            // Each attempt opens its own table for PRESTAZ, and the block ends once the form has
            // closed.
            registers::RegisterTable table("PRESTAZI", {"PRESTAZI"});
            services::PRESTAZ(table, true);
        }
        driver.stop();
        (shown == 1 ? saved : refused) += 1;
    }
    // Written into the data folder, which is the working directory after chdir, where the parent
    // reads it back as "saved refused".
    std::ofstream(std::string("station") + number + ".txt") << saved << ' ' << refused;
}

TEST_F(ServiceTest, TwoStationsBookNoMachineTwiceAndLoseNoMove) {
    // Adds the type every attempt uses, ten minutes each, and a third machine, SOLE 3.
    addRows("TIPIPRE", {{{"TIPO", "SEDUTA"}, {"MINUTI", 10}, {"PREZZO", 10.0}}});
    addRows("MACCHINE", {{{"MACCHINA", "SOLE 3"}, {"DURATA", 500}, {"RESIDUI", kStartMinutes}}});
    // Record numbers indexed as kMachines, used to read each machine's RESIDUI at the end.
    std::vector<std::uint32_t> machines = machines_;
    machines.push_back(3);
    std::vector<std::uint32_t> packs;
    for (int c = 0; c < 3; ++c) {
        const std::string code = "        C" + std::to_string(c);
        const std::string name = "CLIENTE " + std::to_string(c);
        addRows("CLIENTI", {{{"CODICE", code}, {"CLIENTE", name}, {"BARRE", kCodes[c]}}});
        // Each pack's record number is kept so its RESIDUI can be read after the run.
        packs.push_back(addRows(
            "ABBONAM",
            {{{"CLIENTE", code}, {"DATA", kDay}, {"BUONI", 999}, {"RESIDUI", kStartVouchers}}})[0]);
    }
    // Start from the same minutes on every machine.
    for (std::uint32_t m : {1u, 2u}) {
        // Opens MACCHINE directly, locks the row and writes the balance, and closes all work areas
        // before the children start.
        engine::WorkAreas::select(0);
        engine::WorkArea& area = engine::WorkAreas::current();
        area.open("MACCHINE", engine::OpenOptions::sharedAs("SETUP"));
        area.goTo(m);
        ASSERT_TRUE(area.lockRow(m));
        area.put("RESIDUI", Value(kStartMinutes));
        area.flush();
        area.close();
    }
    engine::WorkAreas::closeAll();

    std::vector<pid_t> children;
    for (int station = 1; station <= 2; ++station) {
        // Each child re-runs this program through /proc/self/exe, filtered to
        // Station.RecordsServices, with the folder, the station number and an offscreen Qt
        // platform in its environment. Exit code 127 marks a failed exec.
        const pid_t pid = fork();
        if (pid == 0) {
            const std::string n = std::to_string(station);
            ::setenv("VELT_STATION_FOLDER", folder_.path().c_str(), 1);
            ::setenv("VELT_STATION", n.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            char self[] = "/proc/self/exe";
            char filter[] = "--gtest_filter=Station.RecordsServices";
            char* argv[] = {self, filter, nullptr};
            ::execv(self, argv);
            _exit(127);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // Waits for both children; a child whose gtest run fails exits with a non-zero status.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    int saved = 0, refused = 0;
    for (int station = 1; station <= 2; ++station) {
        std::ifstream in(folder_ / ("station" + std::to_string(station) + ".txt"));
        // -1 stays if the file is missing or unreadable, which the ASSERT then reports.
        int s = -1, r = -1;
        in >> s >> r;
        ASSERT_GE(s, 0) << "station " << station << " wrote no result";
        EXPECT_EQ(s + r, kAttempts);
        saved += s, refused += r;
    }

    std::printf("saved %d, refused %d\n", saved, refused);
    const auto rows = rowsOf("PRESTAZI", {"DATA", "ORA", "MACCHINA", "CLIENTE", "ABBONAM"});
    // Every saved service is there and every refused one left nothing.
    EXPECT_EQ(static_cast<int>(rows.size()), saved);
    EXPECT_GT(saved, 0);
    EXPECT_GT(refused, 0);
    // Keyed by date, time and machine, so a count above 1 means both stations saved the same
    // booking.
    std::map<std::tuple<std::string, std::string, std::string>, int> bookings;
    std::map<std::string, int> paidBy, onMachine;
    for (const auto& row : rows) {
        const int n = ++bookings[{row[0].date().dtos(), row[1].text(), row[2].text()}];
        EXPECT_EQ(n, 1) << "booked twice: " << row[1].text() << ' ' << row[2].text();
        // A set ABBONAM field marks a paid service, counted per customer name.
        if (row[4].logical()) ++paidBy[row[3].text()];
        ++onMachine[row[2].text()];
    }
    for (int c = 0; c < 3; ++c) {
        // fit pads names to the width of the stored field, 40 here and 15 for machines, so the
        // keys match the text read from the rows.
        const std::string name = fit("CLIENTE " + std::to_string(c), 40);
        EXPECT_EQ(fieldOf("ABBONAM", packs[static_cast<std::size_t>(c)], "RESIDUI").num(),
                  kStartVouchers - paidBy[name])
            << name;
    }
    for (int m = 0; m < 3; ++m) {
        // Ten minutes per service is the MINUTI of SEDUTA added at the start.
        EXPECT_EQ(fieldOf("MACCHINE", machines[static_cast<std::size_t>(m)], "RESIDUI").num(),
                  kStartMinutes - 10 * onMachine[fit(kMachines[m], 15)])
            << kMachines[m];
    }
}

}  // namespace
}  // namespace velt::test
