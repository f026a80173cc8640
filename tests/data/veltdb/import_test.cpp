// veltdb import into a salon's folder: every index file of the table kept up to date, every row
// checked before any is written, and all or nothing when the disk fails or the process is killed
// at any point of the import.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "../engine/engine_test_support.h"
#include "../engine/faulty_calls.h"
#include "data/access.h"
#include "data/engine/work_areas.h"
#include "data/veltdb/demo_command.h"
#include "data/veltdb/demo_salon.h"
#include "veltdb_run.h"

namespace velt::veltdb {
namespace {

namespace fs = std::filesystem;
using engine::testing::TempDir;
using testing::Result;
using testing::veltdb;

// Every file of a folder, name -> bytes; a temporary file that a failing disk would not let go
// (its name begins with 0x7F, and the program's start deletes it) is not counted.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::string& folder) {
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != '\x7F') files[name] = engine::testing::readFile(entry.path().string());
    }
    return files;
}

// Three new customers: one with a note longer than a memo block, one with an accented name and
// one marked deleted (which gets no index key).
const std::string kNewCustomers =
    "CODICE,CLIENTE,BARRE,NOTE,_DELETED\n"
    "N1,Zanetti Ugo,8000000000011,\"nota di Ugo\",F\n"
    "N2,\xC3\x80lvaro Neri,8000000000028," +
    std::string(150, 'n') +
    ",F\n"
    "N3,Cancellato,8000000000035,,T\n";

class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeDemoSalon(makeDemoSalon(20, Date::fromYmd(2026, 12, 12)), pristine());
        engine::settings() = engine::Settings();
        engine::testing::writeFile(csv(), kNewCustomers);
        restore();
        before = snapshot(data());
        rowsBefore = rows();
        ASSERT_EQ(veltdb({"check", data()}).code, 0);
    }
    void TearDown() override { engine::WorkAreas::closeAll(); }

    std::string pristine() const { return dir.file("salone"); }
    std::string data() const { return dir.file("dati"); }
    std::string csv() const { return dir.file("nuovi.csv"); }
    std::string table() const { return data() + "/CLIENTI.DBF"; }

    // The data folder as the salon was written.
    void restore() const {
        fs::remove_all(data());
        fs::copy(pristine(), data());
    }
    Result import() const { return veltdb({"import", table(), csv()}); }
    // The customers with their notes and deleted marks, as dump gives them.
    std::string rows() const {
        Result d = veltdb({"dump", table(), "--deleted"});
        EXPECT_EQ(d.code, 0) << d.err;
        return d.out;
    }
    // The check is clean (it opens every table, which first undoes an interrupted import).
    void expectClean() const {
        Result c = veltdb({"check", data()});
        EXPECT_EQ(c.code, 0) << c.out << c.err;
        EXPECT_EQ(c.out, "");
    }
    // The files are those of the salon, byte for byte; nothing was left beside them.
    void expectAsBefore() const { EXPECT_EQ(snapshot(data()), before); }

    TempDir dir;
    Snapshot before;
    std::string rowsBefore;
};

TEST_F(ImportTest, EveryIndexFileOfTheTableGetsTheNewRows) {
    Result r = import();
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "3 righe aggiunte a " + table() + "\n");
    expectClean();
    // The program's lookups find them: by name in CLIENTI, by card in CLIENTI2.
    registerCatalogueKeys();
    engine::WorkArea a(1);
    ASSERT_TRUE(a.open(table(), engine::OpenOptions::sharedAs()));
    a.addIndex(data() + "/CLIENTI.NTX");
    a.addIndex(data() + "/CLIENTI2.NTX");
    EXPECT_TRUE(a.seek(Value("ZANETTI UGO")));
    EXPECT_EQ(a.get("CODICE").text().substr(0, 2), "N1");
    EXPECT_TRUE(a.seek(Value("\xC0LVARO NERI")));
    ASSERT_TRUE(a.setOrder("CLIENTI2"));
    EXPECT_TRUE(a.seek(Value("8000000000028")));
    EXPECT_EQ(a.get("NOTE").text(), std::string(150, 'n'));
    EXPECT_FALSE(a.seek(Value("8000000000035"))) << "a deleted row has no key";
}

// A row that cannot be stored stops the import before anything is written: the files stay as
// they were, byte for byte, and the message names the row and the reason.
TEST_F(ImportTest, ABadRowLeavesTheFilesAsTheyWere) {
    const std::string header = "CODICE,CLIENTE,NATOIL,SCONTO,NOTE\n";
    const std::string good = "N1,Buono,01/02/1990,5,nota\n";
    struct Case {
        std::string rows;
        std::string message;
    };
    const Case cases[] = {
        {good + "N2,Lunga,,," + std::string(65 << 20, 'x') + "\n",
         "riga 3, campo NOTE: nota troppo lunga (65 MB, al massimo 64 MB)"},
        {good + good + "N3,Data,31/02/1990,,\n", "riga 4, campo NATOIL: data non valida"},
        {good + "N2,Sconto,,150,\n",
         "riga 3, campo SCONTO: il numero 150 non entra in 2 caratteri"},
        {good + "N2," + std::string(41, 'a') + ",,,\n",
         "riga 3, campo CLIENTE: testo di 41 caratteri in un campo di 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        engine::testing::writeFile(csv(), header + c.rows);
        Result r = import();
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 200);
        expectAsBefore();
    }
}

// Rows a lost header update left uncounted would be overwritten by the first appended row: the
// import leaves the table alone and sends the operator to maintenance, which brings them back.
TEST_F(ImportTest, UncountedRowsAreNotOverwritten) {
    std::string bytes = engine::testing::readFile(table());
    std::uint32_t counted = 0;  // the header's row count, little-endian at offset 4
    std::memcpy(&counted, bytes.data() + 4, 4);
    ASSERT_GT(counted, 2u);
    counted -= 2;
    std::memcpy(bytes.data() + 4, &counted, 4);
    engine::testing::writeFile(table(), bytes);
    before = snapshot(data());
    Result r = import();
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("2 righe oltre il numero indicato nell'intestazione"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("manutenzione"), std::string::npos) << r.err;
    expectAsBefore();
}

// A disk that fills at any point of the import (and stays full), or fails once with an I/O
// error: the import says so in Italian and that no row went in, and the files are as they were;
// or, failing only once the import is complete, it went in whole.
TEST_F(ImportTest, ADiskFailureAtAnyPointLeavesTheFilesAsTheyWere) {
    int points = 0;
    std::string rowsAfter;
    {
        test::FaultyCalls count;
        ASSERT_EQ(import().code, 0);
        points = count.calls;
    }
    rowsAfter = rows();
    ASSERT_GT(points, 10);
    struct Case {
        int error;
        bool sticky;
        std::string message;  // the start of the message's file part
    };
    const Case cases[] = {
        {ENOSPC, true, "veltdb: Spazio sul disco " + data() + "/"},
        {EIO, false, "veltdb: Disco " + data() + "/"},
    };
    for (const Case& c : cases) {
        for (int at = 1; at <= points; ++at) {
            SCOPED_TRACE(std::string(c.sticky ? "full disk" : "I/O error") + " at call " +
                         std::to_string(at));
            restore();
            Result r;
            {
                test::FaultyCalls faults;
                faults.failAt = at;
                faults.error = c.error;
                faults.sticky = c.sticky;
                r = import();
            }
            if (r.code == 0) {
                EXPECT_EQ(rows(), rowsAfter);
                expectClean();
                continue;
            }
            EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
            EXPECT_NE(r.err.find(" Nessuna riga importata"), std::string::npos) << r.err;
            // A disk that stays full cannot take the rollback: the next open makes it.
            if (c.sticky) expectClean();
            expectAsBefore();
        }
    }
}

// The import killed at every call that changes a file: the next open puts the files back as
// they were, or the import had finished; never part of it.
TEST_F(ImportTest, KilledAtAnyPointTheNextOpenFindsAllOrNothing) {
    int points = 0;
    {
        test::FaultyCalls count;
        ASSERT_EQ(import().code, 0);
        points = count.calls;
    }
    const std::string rowsAfter = rows();
    ASSERT_NE(rowsAfter, rowsBefore);
    int killed = 0;
    for (int at = 1; at <= points; ++at) {
        SCOPED_TRACE("killed at call " + std::to_string(at));
        restore();
        const pid_t child = ::fork();
        if (child == 0) {
            test::FaultyCalls faults;
            faults.failAt = at;
            faults.kill = true;
            std::ostringstream out, err;
            ::_exit(run({"import", table(), csv()}, out, err));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ++killed;
        expectClean();
        const std::string found = rows();
        EXPECT_TRUE(found == rowsBefore || found == rowsAfter) << found;
        if (found == rowsBefore) expectAsBefore();
    }
    EXPECT_EQ(killed, points);
}

}  // namespace
}  // namespace velt::veltdb
