/*
 * Runs the built veltdb program as a child process with its check and maintain commands, pointed
 * at a catalogue folder made by AGGIORNADATABASE, and compares its exit code and combined output.
 * The tests exist only when the build defines VELTDB_PROGRAM. CLOSEALL is called before each run
 * so that the child finds the tables closed. The fixture gives each test its own folder, a
 * scripted prompt and a failure handler, and closes everything at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "data/data_fixture.h"
#include "data/engine/dbf_file.h"
#include "data/temp_folder.h"
#include "data/upgrade.h"

using namespace velt;
using namespace velt::test;
namespace fs = std::filesystem;

#ifdef VELTDB_PROGRAM

namespace {

struct Result {
    int code;
    std::string out;
};

// Runs veltdb with the arguments; standard output and error together.
Result veltdb(const std::string& args) {
    // The program path is quoted because the build path may contain blanks, and stderr is merged
    // into stdout so that out holds every message.
    std::string command = std::string("'") + VELTDB_PROGRAM + "' " + args + " 2>&1";
    Result run{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    int status = ::pclose(pipe);
    // -1 stands both for a pipe that could not be opened and for a child that did not exit
    // normally.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct FolderCommandsTest : ::testing::Test {
    TempFolder dir;
    ScriptedPrompt p;
    ScopedPrompt use{p};
    TestFailureHandler handler;
    CloseAllAtEnd closeAll;
};

}  // namespace

TEST_F(FolderCommandsTest, CheckAndMaintain) {
    ASSERT_TRUE(AGGIORNADATABASE());
    makeCatalogueTable("CLIENTI", {{{"CLIENTE", Value("Rossi")}}, {{"CLIENTE", Value("Neri")}}});
    ASSERT_TRUE(AGGIORNADATABASE(true));
    CLOSEALL();
    // A sound folder gives exit code 0 and prints nothing at all.
    Result sound = veltdb("check '" + dir.path() + "'");
    EXPECT_EQ(sound.code, 0);
    EXPECT_EQ(sound.out, "");

    fs::remove(dir / "CLIENTI2.NTX");
    fs::remove(dir / "TIPIABB.DBF");
    Result broken = veltdb("check '" + dir.path() + "'");
    EXPECT_EQ(broken.code, 1);
    // Each missing file is named on its own line, and the exit code becomes 1.
    EXPECT_EQ(broken.out, "CLIENTI2.NTX: manca\nTIPIABB.DBF: manca\n");

    Result maintain = veltdb("maintain '" + dir.path() + "'");
    EXPECT_EQ(maintain.code, 1);
    // Maintenance stops with code 1 when a table cannot be opened, after its opening message.
    EXPECT_EQ(maintain.out,
              "Ricostruzione degli indici in corso.\nImpossibile aprire il file TIPIABB.DBF.\n");
    makeCatalogueTable("TIPIABB", {});
    CLOSEALL();
    maintain = veltdb("maintain '" + dir.path() + "'");
    EXPECT_EQ(maintain.code, 0);
    EXPECT_EQ(maintain.out, "Ricostruzione degli indici in corso.\n");
    EXPECT_EQ(veltdb("check '" + dir.path() + "'").code, 0);

    Result missing = veltdb("check '" + dir.path() + "/manca'");
    EXPECT_EQ(missing.code, 1);
    // A folder that does not exist is reported with code 1.
    EXPECT_NE(missing.out.find("non esiste"), std::string::npos);
}

// The maintenance keeps a row whose note reference leads nowhere, reference and all, and
// reports it instead of passing.
TEST_F(FolderCommandsTest, MaintainReportsABadMemoReferenceAndKeepsTheRow) {
    ASSERT_TRUE(AGGIORNADATABASE());
    makeCatalogueTable("CLIENTI", {{{"CLIENTE", Value("Rossi")}, {"NOTE", Value("nota")}},
                                   {{"CLIENTE", Value("Neri")}, {"NOTE", Value("altra")}}});
    ASSERT_TRUE(AGGIORNADATABASE(true));
    CLOSEALL();
    engine::DbfFile file;
    file.open(dir / "CLIENTI.DBF", false, false);
    std::string row;
    ASSERT_TRUE(file.readRow(1, row));
    // Row 1's last field, the NOTE reference of 10 characters, is overwritten so that it points to
    // block 99999, past the end of the memo file.
    row.replace(static_cast<std::size_t>(file.fields().back().offset), 10, "     99999");
    file.writeRow(1, row);
    file.close();
    const std::string expected =
        "CLIENTI.DBF: riga 1, campo NOTE: blocco memo 99999 oltre la fine del file\n";
    Result maintain = veltdb("maintain '" + dir.path() + "'");
    EXPECT_EQ(maintain.code, 1);
    // Maintenance and check report the same line, so the rebuild neither drops the row nor hides
    // the fault.
    EXPECT_EQ(maintain.out, "Ricostruzione degli indici in corso.\n" + expected);
    Result check = veltdb("check '" + dir.path() + "'");
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out, expected);
    file.open(dir / "CLIENTI.DBF", false, true);
    // The table still has 2 rows, and row 1 keeps the bad reference byte for byte.
    EXPECT_EQ(file.rowCount(), 2u);
    ASSERT_TRUE(file.readRow(1, row));
    EXPECT_EQ(row.substr(static_cast<std::size_t>(file.fields().back().offset), 10), "     99999");
}

#endif
