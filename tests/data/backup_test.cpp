/*
 * Tests the backup and restore of the data folder. SALVA writes the table files, plus any extra
 * files it is given, into a zip whose name comes from a scripted file dialog. RICARICA asks for
 * confirmation, unpacks such a zip into the data folder and rebuilds indexes. Each test first
 * creates the tables with AGGIORNADATABASE inside a temporary folder. ScriptedPrompt supplies the
 * user's choices through its queued files and answers, and records the wait boxes, messages and
 * dialogs it shows so the tests can compare them afterwards. The zip helpers read archives back
 * through minizip, so archived bytes can be compared with the files on disk.
 */
#include "data/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unzip.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>

#include "data/data_fixture.h"
#include "data/engine/work_areas.h"
#include "data/temp_folder.h"
#include "data/upgrade.h"
#include "util/clock.h"

using namespace velt;
using namespace velt::test;
using engine::WorkArea;
namespace fs = std::filesystem;

namespace {

// Members are built in declaration order and destroyed in reverse, so CloseAllAtEnd closes the
// work areas before the prompt scope ends and before the temporary folder goes away.
struct BackupTest : ::testing::Test {
    TempFolder dir;
    ScriptedPrompt p;
    // Installs p as the prompt for the whole test; a test that declares its own ScopedPrompt later
    // has its prompt's texts checked instead while that scope lives.
    ScopedPrompt use{p};
    TestFailureHandler handler;
    CloseAllAtEnd closeAll;
};

// Returns the entry names in archive order; an archive that cannot be opened yields an empty list,
// so comparisons fail instead of crashing.
std::vector<std::string> entryNames(const std::string& archive) {
    std::vector<std::string> out;
    unzFile uf = unzOpen64(archive.c_str());
    if (!uf) return out;
    for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
        char name[512];
        unzGetCurrentFileInfo64(uf, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        out.push_back(name);
    }
    unzClose(uf);
    return out;
}

// The 1 passed to unzLocateFile makes the match case-sensitive; a missing archive or entry gives
// an empty string.
std::string entryContent(const std::string& archive, const std::string& entry) {
    std::string out;
    unzFile uf = unzOpen64(archive.c_str());
    if (!uf || unzLocateFile(uf, entry.c_str(), 1) != UNZ_OK) return out;
    unzOpenCurrentFile(uf);
    char buffer[4096];
    // Reads 4096-byte chunks until unzReadCurrentFile returns 0 at the end or a negative error
    // code.
    for (int n; (n = unzReadCurrentFile(uf, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    unzCloseCurrentFile(uf);
    unzClose(uf);
    return out;
}

// Joins caption and proposed path as "caption|text", so one comparison checks both the dialog
// title and the suggested file.
std::vector<std::string> fileDialogs(const ScriptedPrompt& p) {
    std::vector<std::string> out;
    for (const auto& s : p.shown)
        if (s.what == "file") out.push_back(s.caption + "|" + s.text);
    return out;
}

}  // namespace

// The name uses the executable's base name without its extension, keeping its case, and the date
// as day, month and four-digit year: 9 December 2026 gives 09122026.
TEST(BackupName, DefaultArchiveName) {
    EXPECT_EQ(defaultArchiveName("C:\\VELT\\VELT.EXE", Date::fromYmd(2026, 12, 9)),
              "Salvataggio archivi VELT del 09122026.zip");
    EXPECT_EQ(defaultArchiveName("/opt/velt/bin/velt", Date::fromYmd(2027, 1, 2)),
              "Salvataggio archivi velt del 02012027.zip");
}

// AGGIORNADATABASE leaves ten table and memo files. VELT.CFG and NET are also written here but
// must not end up in the archive, because SALVA called with no arguments saves only tables.
TEST_F(BackupTest, FreshDataFolderGivesTenEntries) {
    ASSERT_TRUE(AGGIORNADATABASE());
    writeFile(dir / "VELT.CFG", "[Vars]\r\n");
    writeFile(dir / "NET", "x");
    // Cleared so that only the wait boxes opened by SALVA are compared below.
    p.waitTexts.clear();
    // The queued path answers the save dialog; with nothing queued the dialog counts as cancelled,
    // as CancelledSaveShowsNothing shows.
    p.files.push_back(dir / "copia.zip");
    ASSERT_TRUE(SALVA());
    auto names = entryNames(dir / "copia.zip");
    // Sorted so the expectation does not depend on the order in which entries were written.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"ABBONAM.DBF", "ABBONAM.DBT", "CLIENTI.DBF", "CLIENTI.DBT",
                                        "MACCHINE.DBF", "MACCHINE.DBT", "PRESTAZI.DBF",
                                        "PRESTAZI.DBT", "TIPIABB.DBF", "TIPIPRE.DBF"}));
    EXPECT_EQ(entryContent(dir / "copia.zip", "CLIENTI.DBF"), readFile(dir / "CLIENTI.DBF"));
    EXPECT_EQ(p.waitTexts, std::vector<std::string>{"Compressione in corso..."});
    EXPECT_EQ(p.messages(), std::vector<std::string>{"Salvataggio completato."});
    ASSERT_EQ(fileDialogs(p).size(), 1u);
    // The dialog proposes the data folder joined with the default name for today and the running
    // program.
    EXPECT_EQ(fileDialogs(p)[0], "Salvataggio dati|" + dir.path() + "/" +
                                     defaultArchiveName(runningProgramPath(), Date::today()));
    // A save must leave no work area open behind it.
    EXPECT_TRUE(engine::WorkAreas::openAreas().empty());
    // The external integrity test runs only when an unzip command is found on the path; otherwise
    // the minizip reads above are the only check.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("unzip -tq '" + dir / "copia.zip" + "' >/dev/null").c_str()), 0);
    }
}

// A typed path with no dot gets .zip appended. A path that already has an extension is kept as
// typed, and so is a path whose only dot is in a folder name such as dischi.old.
TEST_F(BackupTest, ArchiveNameExtension) {
    ASSERT_TRUE(AGGIORNADATABASE());
    fs::create_directory(dir / "dischi.old");
    struct Case {
        std::string typed;
        std::string written;
    } cases[] = {
        {dir / "copia", dir / "copia.zip"},
        {dir / "copia.bak", dir / "copia.bak"},
        {dir / "dischi.old/copia", dir / "dischi.old/copia"},
    };
    for (const auto& c : cases) {
        p.files.push_back(c.typed);
        EXPECT_TRUE(SALVA()) << c.typed;
        // Ten entries, the same set as a fresh folder, show that the archive exists under the
        // expected name.
        EXPECT_EQ(entryNames(c.written).size(), 10u) << c.typed;
    }
}

// With no file queued the save dialog is cancelled, and SALVA returns false before opening any
// wait box or message.
TEST_F(BackupTest, CancelledSaveShowsNothing) {
    ASSERT_TRUE(AGGIORNADATABASE());
    p.waitTexts.clear();
    EXPECT_FALSE(SALVA());
    EXPECT_TRUE(p.messages().empty());
    EXPECT_TRUE(p.waitTexts.empty());
}

// Extra file names given to SALVA are archived after the tables, so the named file is the last
// entry.
TEST_F(BackupTest, ExtraFilesAreSavedToo) {
    ASSERT_TRUE(AGGIORNADATABASE());
    writeFile(dir / "VELT.CFG", "[Vars]\r\n");
    p.files.push_back(dir / "copia.zip");
    ASSERT_TRUE(SALVA({"VELT.CFG"}));
    EXPECT_EQ(entryNames(dir / "copia.zip").back(), "VELT.CFG");
}

// The save runs into the child's lock, shows the busy wait box, and finishes only after the child
// has flushed and unlocked, so the archive holds the changed row.
TEST_F(BackupTest, SavingWaitsForAWriterToFinish) {
    ASSERT_TRUE(AGGIORNADATABASE());
    makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("Viso")}}});
    // Another station locks TIPIPRE, changes a row and writes it only when told.
    Station other([](int up, int down) {
        TestFailureHandler quiet;
        DBOPEN(true, "TIPIPRE");
        DBLOCK(false);
        engine::WorkAreas::current().put("TIPO", Value("Corpo"));
        // Sends 'l' only once the lock is held and the row changed, so the parent cannot start
        // saving before the lock exists.
        Station::tell(up, 'l');
        // Blocks until the parent's prompt sees the busy box; any byte, or a closed pipe, wakes
        // it.
        Station::hear(down);
        engine::WorkAreas::current().flush();
        engine::WorkAreas::current().unlockAll();
        // Keeps the child alive until the parent has checked the archive; either 'e' or the pipe
        // closing in finish ends this wait.
        Station::hear(down);
    });
    // Waiting for 'l' makes sure the lock is in place before SALVA runs.
    ASSERT_EQ(other.receive(), 'l');
    // A prompt that releases the child as soon as the busy wait box opens, so the save can
    // continue once the lock is gone.
    struct Releasing : ScriptedPrompt {
        Station* other;
        void openWaitBox(const WaitBoxSpec& spec) override {
            ScriptedPrompt::openWaitBox(spec);
            if (spec.text == "Il sistema \xE8 momentaneamente occupato...") other->send('x');
        }
    } waiting;
    waiting.other = &other;
    waiting.files.push_back(dir / "copia.zip");
    ScopedPrompt use(waiting);
    // A fixed clock that moves forward 5 ms on each read, so code that waits by reading the clock
    // sees time pass without real delay.
    clock::ScopedClock set(Date::fromYmd(2024, 1, 1));
    set.advanceOnEveryRead(std::chrono::milliseconds(5));
    ASSERT_TRUE(SALVA());
    // Compression starts, the busy box interrupts it while the lock is held, and compression
    // resumes: three wait boxes in that order.
    EXPECT_EQ(waiting.waitTexts,
              (std::vector<std::string>{"Compressione in corso...",
                                        "Il sistema \xE8 momentaneamente occupato...",
                                        "Compressione in corso..."}));
    std::string saved = entryContent(dir / "copia.zip", "TIPIPRE.DBF");
    EXPECT_EQ(saved, readFile(dir / "TIPIPRE.DBF"));
    // Finding Corpo in the archived table proves it was read after the child flushed.
    EXPECT_NE(saved.find("Corpo"), std::string::npos);
    // 'e' releases the child's last wait; exit code 0 means its body threw nothing, since a thrown
    // exception gives 3.
    other.send('e');
    EXPECT_EQ(other.finish(), 0);
}

// The restore must overwrite changed tables, bring back a deleted memo file, and call the users
// index rebuild only when a USERS table exists.
TEST_F(BackupTest, RestoreRewritesTablesAndRebuildsIndexes) {
    ASSERT_TRUE(AGGIORNADATABASE());
    makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("Viso")}}, {{"TIPO", Value("Corpo")}}});
    p.files.push_back(dir / "copia.zip");
    ASSERT_TRUE(SALVA());
    makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("Altro")}}});
    // Deleted so that the restore has to recreate it from the archive.
    fs::remove(dir / "CLIENTI.DBT");
    int rebuilt = 0;
    // Counts the calls instead of rebuilding anything; it is reset to nullptr at the end so later
    // tests are not affected.
    setUsersIndexRebuild([&] { ++rebuilt; });

    ScriptedPrompt restore;
    ScopedPrompt use(restore);
    restore.files.push_back(dir / "copia");  // ".zip" added
    ASSERT_TRUE(RICARICA());
    // With no answer queued, the confirmation question is accepted; the second message is the
    // completion notice.
    EXPECT_EQ(restore.messages(),
              (std::vector<std::string>{"Spegnere tutti i terminali.\r\n\r\nContinuo l'operazione?",
                                        "Ripristino completato."}));
    EXPECT_EQ(restore.waitTexts,
              (std::vector<std::string>{"Decompressione in corso...",
                                        "Ricostruzione degli indici in corso."}));
    // The restore dialog proposes only the data folder, with no file name.
    EXPECT_EQ(fileDialogs(restore),
              std::vector<std::string>{"Ripristina dati da|" + dir.path() + "/"});
    EXPECT_TRUE(fs::exists(dir / "CLIENTI.DBT"));
    EXPECT_EQ(rebuilt, 0);  // no users table
    {
        ScopedTable t("TIPIPRE");
        // With the order added, column walks in key order: Corpo comes before Viso, each padded to
        // the 20-character field.
        ORDADD("TIPIPRE");
        EXPECT_EQ(column(t.table(), "TIPO"),
                  (std::vector<std::string>{"Corpo               ", "Viso                "}));
    }
    // Creating USERS is what makes the second restore call the rebuild hook once.
    DBGEN("USERS", usersTable().fields);
    // Cleared so that the second confirmation question is accepted as well.
    restore.answers.clear();
    restore.files.push_back(dir / "copia.zip");
    ASSERT_TRUE(RICARICA());
    EXPECT_EQ(rebuilt, 1);
    setUsersIndexRebuild(nullptr);
}

// A read-only table file is left as it was, the other tables are still restored, and completion is
// still reported.
TEST_F(BackupTest, RestoreSkipsAReadOnlyTable) {
    ASSERT_TRUE(AGGIORNADATABASE());
    makeCatalogueTable("TIPIPRE", {{{"TIPO", Value("Viso")}}});
    makeCatalogueTable("TIPIABB", {{{"TIPO", Value("Dieci")}}});
    p.files.push_back(dir / "copia.zip");
    ASSERT_TRUE(SALVA());
    makeCatalogueTable("TIPIPRE", {});
    makeCatalogueTable("TIPIABB", {});
    ::chmod((dir / "TIPIPRE.DBF").c_str(), 0444);
    std::string readOnly = readFile(dir / "TIPIPRE.DBF");

    p.files.push_back(dir / "copia.zip");
    // Drops the dialogs and messages of the save, so the checks below see only those of the
    // restore.
    p.shown.clear();
    ASSERT_TRUE(RICARICA());
    EXPECT_EQ(readFile(dir / "TIPIPRE.DBF"), readOnly);
    ScopedTable t("TIPIABB");
    // TIPIABB was emptied before the restore, so finding its one row again shows it came from the
    // archive.
    EXPECT_EQ(t.table().rowCount(), 1u);
    EXPECT_EQ(p.messages().back(), "Ripristino completato.");
}

// Entries with a parent step, an absolute path, backslash folders or a subfolder must land as
// plain files in the data folder, and nothing may be created outside it or below it.
TEST_F(BackupTest, RestoreOfAHostileArchiveStaysInTheDataFolder) {
    fs::create_directory(dir / "dati");
    // Making the data folder the current directory, one level below dir, means a followed "../"
    // entry would write into dir.
    fs::current_path(dir / "dati");
    ASSERT_TRUE(AGGIORNADATABASE());
    zipFile zf = zipOpen64((dir / "ostile.zip").c_str(), APPEND_STATUS_CREATE);
    // Each pair is an entry name and the table whose bytes it carries; an empty source writes a
    // bare folder entry.
    const std::pair<std::string, std::string> entries[] = {
        {"../TIPIPRE.DBF", "TIPIPRE.DBF"},      {dir / "TIPIABB.DBF", "TIPIABB.DBF"},
        {"x\\y\\MACCHINE.DBF", "MACCHINE.DBF"}, {"sotto/", ""},
        {"sotto/CLIENTI.DBF", "CLIENTI.DBF"},
    };
    for (const auto& [name, source] : entries) {
        std::string content = source.empty() ? std::string() : readFile(dir / ("dati/" + source));
        zip_fileinfo info{};
        zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zf, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    // Removed so that each table can only come back from its oddly named entry.
    for (const char* name : {"TIPIPRE.DBF", "TIPIABB.DBF", "MACCHINE.DBF", "CLIENTI.DBF"})
        fs::remove(dir / ("dati/" + std::string(name)));

    p.files.push_back(dir / "ostile.zip");
    ASSERT_TRUE(RICARICA());
    std::vector<std::string> outside;
    // Only the data folder and the archive itself may remain directly in dir.
    for (const auto& e : fs::directory_iterator(dir.path())) outside.push_back(e.path().filename());
    std::sort(outside.begin(), outside.end());
    EXPECT_EQ(outside, (std::vector<std::string>{"dati", "ostile.zip"}));
    EXPECT_FALSE(fs::exists(dir / "dati/sotto"));
    EXPECT_FALSE(fs::exists(dir / "dati/x"));
    for (const char* name : {"TIPIPRE.DBF", "TIPIABB.DBF", "MACCHINE.DBF", "CLIENTI.DBF"})
        EXPECT_TRUE(fs::exists(dir / ("dati/" + std::string(name)))) << name;
    EXPECT_EQ(p.messages().back(), "Ripristino completato.");
}

// Three ways to stop a restore, each returning false: cancelling the confirmation, cancelling the
// file dialog, and naming a missing file.
TEST_F(BackupTest, RestoreCancelled) {
    ASSERT_TRUE(AGGIORNADATABASE());
    p.answers.push_back(button::kCancel);
    EXPECT_FALSE(RICARICA());
    // Cancelling the question returns before any file dialog opens.
    EXPECT_TRUE(fileDialogs(p).empty());
    EXPECT_FALSE(RICARICA());  // the file dialog cancelled
    EXPECT_EQ(fileDialogs(p).size(), 1u);
    EXPECT_EQ(p.messages().size(), 2u);  // the two questions
    p.files.push_back(dir / "manca.zip");
    EXPECT_FALSE(RICARICA());
    // The message names the full path that was typed.
    EXPECT_EQ(p.messages().back(), "Impossibile trovare il file\r\n\r\n" + dir / "manca.zip");
}
