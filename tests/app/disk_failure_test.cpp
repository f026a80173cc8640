// A disk that fills up or breaks in the middle of an append, an update or an index build: at
// every write, truncate, flush and rename of the operation in turn. The program's failure
// handler must show its disk message, every file must open again, and `veltdb check` must find
// the folder sound, or `veltdb maintain` must make it so, with every row written before intact.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/deferror.h"
#include "data/data_fixture.h"
#include "data/engine/faulty_calls.h"
#include "data/temp_folder.h"
#include "data/upgrade.h"
#include "stopped_program_support.h"
#include "util/failure.h"
#include "util/prompt.h"

#ifdef VELTDB_PROGRAM

namespace velt {
namespace {

using test::FaultyCalls;
using test::isDiskMessage;
using test::longNote;
namespace fs = std::filesystem;

struct ToolRun {
    int code;
    std::string out;
};

ToolRun veltdb(const std::string& command, const std::string& folder) {
    std::string line =
        std::string("'") + VELTDB_PROGRAM + "' " + command + " '" + folder + "' 2>&1";
    ToolRun run{-1, {}};
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    int status = ::pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// One customer row as the test compares it.
struct Customer {
    std::string code, name, note;
    bool operator==(const Customer&) const = default;
};

const std::vector<Customer>& committedRows() {
    static const std::vector<Customer> rows = {
        {"0000000001", "Rossi Mario", longNote('r', 700)},
        {"0000000002", "Verdi Anna", "breve"},
        {"0000000003", "Bianchi Lia", longNote('b', 1500)},
    };
    return rows;
}

// Reads every row of CLIENTI in physical order, through both indexes opened.
std::vector<Customer> readCustomers() {
    DBOPEN(true, "CLIENTI");
    ORDADD("CLIENTI");
    ORDADD("CLIENTI2");
    engine::WorkArea& area = engine::WorkAreas::current();
    area.setOrder(0);
    std::vector<Customer> out;
    for (std::uint32_t r = 1; r <= area.rowCount(); ++r) {
        area.goTo(r);
        out.push_back({test::trimRight(area.get("CODICE").text()),
                       test::trimRight(area.get("CLIENTE").text()), area.get("NOTE").text()});
    }
    // Every key of both orders leads to a row that can be read.
    for (int order = 1; order <= area.orderCount(); ++order) {
        area.setOrder(order);
        for (area.goTop(); !area.eof(); area.skip(1)) area.get("NOTE");
    }
    DBCLOSE();
    return out;
}

void writeCustomer(const Customer& c) {
    engine::WorkArea& area = engine::WorkAreas::current();
    area.put("CODICE", Value(c.code));
    area.put("CLIENTE", Value(c.name));
    area.put("NOTE", Value(c.note));
    area.flush();
}

struct Operation {
    const char* name;
    std::function<void()> run;
    // The row the operation writes (compared whole when it is there), if any.
    std::optional<std::pair<std::uint32_t, Customer>> changed;
};

const std::vector<Operation>& operations() {
    static const Customer added{"0000000004", "Gialli Ugo", longNote('g', 1100)};
    static const Customer updated{"0000000002", "Azzurri Anna", longNote('a', 900)};
    static const std::vector<Operation> list = {
        {"append",
         [] {
             DBOPEN(true, "CLIENTI");
             ORDADD("CLIENTI");
             ORDADD("CLIENTI2");
             DBAPP();
             writeCustomer(added);
             DBCLOSE();
         },
         std::pair<std::uint32_t, Customer>{4, added}},
        {"update",
         [] {
             DBOPEN(true, "CLIENTI");
             ORDADD("CLIENTI");
             ORDADD("CLIENTI2");
             engine::WorkAreas::current().goTo(2);
             DBLOCK(true);
             writeCustomer(updated);
             DBCLOSE();
         },
         std::pair<std::uint32_t, Customer>{2, updated}},
        {"index build",
         [] {
             DBOPEN(true, "CLIENTI", {}, false);
             const CatalogueIndex* index = findIndex("CLIENTI");
             ORDCONDSET(kIndexCondition, notDeleted());
             ORDBUILD(index->name, {}, index->keyText, catalogueKey(*index));
             DBCLOSE();
         },
         std::nullopt},
    };
    return list;
}

class DiskFailureTest : public ::testing::Test {
  protected:
    test::ProgramFailureHandling handling_;

    // The folder every case starts from: all tables and indexes, three customers with notes.
    static const std::string& pristine() {
        static test::TempFolder* folder = [] {
            auto* f = new test::TempFolder();
            ScriptedPrompt quiet;
            ScopedPrompt use(quiet);
            AGGIORNADATABASE();
            DBOPEN(true, "CLIENTI");
            ORDADD("CLIENTI");
            ORDADD("CLIENTI2");
            for (const auto& c : committedRows()) {
                DBAPP();
                writeCustomer(c);
            }
            CLOSEALL();
            return f;
        }();
        return folder->path();
    }

    static void copyFolder(const std::string& from, const std::string& to) {
        for (const auto& entry : fs::directory_iterator(from))
            fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    }

    // Runs the operation in a copy of the pristine folder with the faults set by `setup`;
    // answers what the operator was shown.
    std::vector<std::string> runWithFaults(const Operation& op, const std::string& folder,
                                           const std::function<void(FaultyCalls&)>& setup,
                                           int* counted = nullptr) {
        copyFolder(pristine(), folder);
        ScriptedPrompt p;
        ScopedPrompt use(p);
        {
            FaultyCalls faults;
            setup(faults);
            try {
                op.run();
            } catch (const Abandon&) {
            }
            // Whatever is still open is closed on the broken disk, as the program's exit does.
            try {
                CLOSEALL();
            } catch (const Abandon&) {
            }
            if (counted) *counted = faults.calls;
        }
        return p.messages();
    }
};

TEST_F(DiskFailureTest, EveryFailurePointLeavesAFolderThatMaintenanceMakesWhole) {
    const std::string start = pristine();
    for (const Operation& op : operations()) {
        int points = 0;
        {
            test::TempFolder dir;
            auto shown = runWithFaults(
                op, dir.path(), [](FaultyCalls&) {}, &points);
            ASSERT_TRUE(shown.empty()) << op.name;
            ASSERT_GT(points, 3) << op.name;
        }
        for (int error : {ENOSPC, EIO}) {
            for (int point = 1; point <= points; ++point) {
                SCOPED_TRACE(std::string(op.name) + ", " + (error == ENOSPC ? "ENOSPC" : "EIO") +
                             " at call " + std::to_string(point) + " of " + std::to_string(points));
                test::TempFolder dir;
                auto shown = runWithFaults(op, dir.path(), [&](FaultyCalls& f) {
                    f.failAt = point;
                    f.error = error;
                });
                ASSERT_FALSE(shown.empty());
                EXPECT_TRUE(isDiskMessage(shown.front(), error)) << shown.front();

                // The next open reads every file.
                ScriptedPrompt p;
                ScopedPrompt use(p);
                std::vector<Customer> rows;
                try {
                    rows = readCustomers();
                } catch (const Abandon&) {
                    ADD_FAILURE() << "the next open fails: " << p.messages().front();
                    CLOSEALL();
                    continue;
                }
                ASSERT_GE(rows.size(), 3u);

                ToolRun check = veltdb("check", dir.path());
                if (check.code != 0) {
                    ToolRun maintain = veltdb("maintain", dir.path());
                    EXPECT_EQ(maintain.code, 0) << maintain.out;
                    ToolRun again = veltdb("check", dir.path());
                    EXPECT_EQ(again.code, 0) << check.out << "after maintenance:\n" << again.out;
                }
                rows = readCustomers();
                ASSERT_GE(rows.size(), 3u);
                for (std::uint32_t r = 1; r <= rows.size(); ++r) {
                    const Customer& got = rows[r - 1];
                    if (op.changed && op.changed->first == r && got == op.changed->second) continue;
                    if (r <= 3)
                        EXPECT_EQ(got, committedRows()[r - 1]) << "row " << r;
                    else
                        EXPECT_TRUE(op.changed && op.changed->first == r) << "row " << r;
                }
            }
        }
    }
}

}  // namespace
}  // namespace velt

#endif
