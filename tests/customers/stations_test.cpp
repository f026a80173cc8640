// Two stations adding customers at once through the save of the customer entry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "customers/customer_entry.h"
#include "customers/customers_fixture.h"
#include "registers/register_table.h"

namespace velt::test {
namespace {

using Stations = CustomerTest;

// Adds each name as the entry dialog's "&Conferma" would; a name already there is refused.
void addCustomers(const std::vector<std::string>& names) {
    registers::RegisterTable table("CLIENTI", {"CLIENTI", "CLIENTI2"});
    const registers::EntrySpec spec = customerEntry();
    for (const std::string& name : names) {
        registers::EntryForm form(table, spec, true);
        form.set("CLIENTE", Value(name));
        form.save();
    }
}

// 200 customers each, 50 of the names in both: the shared names are stored once, every code
// is given once, and the codes run from 1 to 350.
TEST_F(Stations, TwoStationsAddCustomersAtOnce) {
    constexpr int kOwn = 150, kShared = 50;
    std::vector<pid_t> stations;
    for (int station = 0; station < 2; ++station) {
        std::vector<std::string> names;
        for (int i = 0; i < kOwn; ++i) {
            names.push_back("Stazione " + std::to_string(station) + " cliente " +
                            std::to_string(i));
        }
        // the shared names in opposite orders, so that both stations meet on them
        for (int i = 0; i < kShared; ++i) {
            const int n = station == 0 ? i : kShared - 1 - i;
            names.insert(names.begin() + 3 * i, "Comune " + std::to_string(n));
        }
        const pid_t pid = fork();
        if (pid == 0) {
            try {
                addCustomers(names);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        stations.push_back(pid);
    }
    for (pid_t pid : stations) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto rows = rowsOf("CLIENTI", {"CODICE", "CLIENTE"});
    EXPECT_EQ(rows.size(), 350u);
    std::set<int> codes;
    std::set<std::string> names;
    for (const auto& r : rows) {
        codes.insert(std::stoi(r[0].text()));
        names.insert(r[1].text());
    }
    EXPECT_EQ(codes.size(), rows.size());
    EXPECT_EQ(names.size(), rows.size());
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(*codes.begin(), 1);
    EXPECT_EQ(*codes.rbegin(), 350);
}

}  // namespace
}  // namespace velt::test
