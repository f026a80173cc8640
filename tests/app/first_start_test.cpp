// A first start in an empty folder (every table created, then every index built) interrupted
// at each of its writes, truncates, flushes, renames, creations and deletions: the process
// killed there, or the disk full or broken there. The next start must make the folder whole
// without the operator's help: every table and index in place, the check clean, no file left
// half-made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/deferror.h"
#include "app/process.h"
#include "data/check.h"
#include "data/data_fixture.h"
#include "data/engine/faulty_calls.h"
#include "data/temp_folder.h"
#include "data/upgrade.h"
#include "stopped_program_support.h"
#include "util/failure.h"
#include "util/prompt.h"

namespace velt {
namespace {

using test::FaultyCalls;
using test::filesIn;
using test::isDiskMessage;
namespace fs = std::filesystem;

// The files of a folder after a whole first start.
const std::set<std::string>& wholeFolder() {
    static const std::set<std::string> files = {
        "ABBONAM.DBF",  "ABBONAM.DBT",  "ABBONAM.NTX",  "CLIENTI.DBF",  "CLIENTI.DBT",
        "CLIENTI.NTX",  "CLIENTI2.NTX", "MACCHINE.DBF", "MACCHINE.DBT", "MACCHINE.NTX",
        "PRESTAZI.DBF", "PRESTAZI.DBT", "PRESTAZI.NTX", "TIPIABB.DBF",  "TIPIABB.NTX",
        "TIPIPRE.DBF",  "TIPIPRE.NTX"};
    return files;
}

class FirstStartTest : public ::testing::Test {
  protected:
    test::ProgramFailureHandling handling_;

    // One start as the program makes it: the leftovers of earlier runs removed, then the check
    // of the tables. Answers whether the program goes on.
    static bool start() {
        removeLeftoverFiles(fs::current_path());
        bool goesOn = false;
        try {
            goesOn = AGGIORNADATABASE();
        } catch (const Abandon&) {
        }
        try {
            CLOSEALL();
        } catch (const Abandon&) {
        }
        return goesOn;
    }

    // The start after an interrupted one goes on without a word and leaves the folder whole.
    static void expectNextStartMakesItWhole(const std::string& folder) {
        ScriptedPrompt p;
        ScopedPrompt use(p);
        FaultyCalls quick;  // no fault: only the flushes skipped
        quick.flushes = false;
        EXPECT_TRUE(start());
        EXPECT_EQ(p.messages(), std::vector<std::string>{});
        EXPECT_EQ(checkDataFolder(folder), std::vector<std::string>{});
        EXPECT_EQ(filesIn(folder), wholeFolder());
    }

    // The counted calls of a whole first start.
    static int countedCalls() {
        static const int calls = [] {
            test::TempFolder dir;
            ScriptedPrompt quiet;
            ScopedPrompt use(quiet);
            FaultyCalls faults;
            faults.flushes = false;
            EXPECT_TRUE(start());
            return faults.calls;
        }();
        return calls;
    }
};

TEST_F(FirstStartTest, KilledAtAnyPointTheNextStartMakesTheFolderWhole) {
    const int points = countedCalls();
    ASSERT_GT(points, 30);
    for (int point = 1; point <= points; ++point) {
        SCOPED_TRACE("killed at call " + std::to_string(point) + " of " + std::to_string(points));
        test::TempFolder dir;
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ScriptedPrompt quiet;
            ScopedPrompt use(quiet);
            FaultyCalls faults;
            faults.flushes = false;
            faults.kill = true;
            faults.failAt = point;
            start();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        expectNextStartMakesItWhole(dir.path());
        if (HasFailure()) break;
    }
}

TEST_F(FirstStartTest, FullOrBrokenDiskIsToldAndTheNextStartMakesTheFolderWhole) {
    const int points = countedCalls();
    for (int error : {ENOSPC, EIO}) {
        for (int point = 1; point <= points; ++point) {
            SCOPED_TRACE(std::string(error == ENOSPC ? "ENOSPC" : "EIO") + " at call " +
                         std::to_string(point) + " of " + std::to_string(points));
            test::TempFolder dir;
            {
                ScriptedPrompt p;
                ScopedPrompt use(p);
                FaultyCalls faults;
                faults.flushes = false;
                faults.failAt = point;
                faults.error = error;
                start();
                const auto shown = p.messages();
                EXPECT_FALSE(shown.empty());
                for (const auto& text : shown) EXPECT_TRUE(isDiskMessage(text, error)) << text;
            }
            expectNextStartMakesItWhole(dir.path());
            if (HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace velt
